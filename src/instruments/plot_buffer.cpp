// The plot buffer: the ring in memory or in the memory-mapped plot file.
#include "instruments/plot_buffer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/error_history.h"
#include "util/memory.h"
#include "util/text_utils.h"

namespace {

// The size of a record with all channels. It sizes the file and is checked in the header, while
// the rows themselves lie RowStride apart.
constexpr uint32_t kRecordSize = sizeof(T_PlotSample);

uint32_t DataOffset(uint32_t channels)
{
    return PLOT_FILE_HEADER_SIZE + PLOT_FILE_SLOT_SIZE * channels + PLOT_FILE_RESERVED_SIZE;
}

// The first 8 bytes hold the time as a double, which PLOT_FindSampleByTime reads straight from the
// row; only the channels in use follow. The stride is not stored in the header, so changing this
// formula would misread the rows of existing files.
int32_t RowStride(uint32_t channels)
{
    return static_cast<int32_t>(8 + sizeof(T_PlotChannelSample) * channels);
}

void ReportSystemError(const char* format, const char* path, int error)
{
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, format, path, UTL_GetSystemErrorText(error));
}

void CloseHandles(T_PlotBuffer* b)
{
    // The mapping handle is the same descriptor as the file, so it is only forgotten here and
    // closed once below. Closing also releases the lock taken in PLOT_OpenFile.
    b->hMapping = -1;
    if (b->hFile >= 0) {
        if (close(b->hFile) != 0) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Can't close plot file, the system says \"%s\".",
                                    UTL_GetSystemErrorText(errno));
        }
        b->hFile = -1;
    }
}

// Puts the rows of a wrapped ring in age order (oldest at row 0), so that a grown ring keeps
// every row reachable and times still fall with age.
void UnwrapRows(T_PlotBuffer* b)
{
    const uint32_t c = b->Header.dwCapacity;
    const uint32_t w = b->Header.dwWriteIndex;
    // In a full ring the write index points at the oldest row. With 5 rows and index 2 the ages
    // run 2, 3, 4, 0, 1 from oldest to newest, and rotating by 2 rows puts old row 2 at row 0.
    // With index 0 the rows are already in order.
    if (b->Header.dwValidRows >= c && w > 0 && w < c) {
        uint8_t* base = b->pRowBase;
        const size_t stride = static_cast<size_t>(b->iRowStride);
        std::rotate(base, base + stride * w, base + stride * c);
    }
    if (b->Header.dwValidRows >= c) b->Header.dwValidRows = c;
    // For a full ring this equals the old capacity, which is a valid index only because the caller
    // raises the capacity right afterwards.
    b->Header.dwWriteIndex = b->Header.dwValidRows;
}

}  // namespace

uint64_t PLOT_FileSize(uint32_t rows, uint32_t channels)
{
    // The multiplications are done in 64 bits, as large rings could overflow 32.
    return uint64_t{kRecordSize} * rows + uint64_t{PLOT_FILE_SLOT_SIZE} * channels + 1120;
}

// Only for a buffer that holds nothing: pointers and handles are overwritten, not released. The
// handles need -1 because 0 is a valid descriptor.
void PLOT_InitBuffer(T_PlotBuffer* buffer)
{
    if (buffer == nullptr) return;
    std::memset(buffer, 0, sizeof(*buffer));
    buffer->hFile = -1;
    buffer->hMapping = -1;
}

// Describes an empty ring: clearing the header sets the write index and the number of valid rows
// to 0 and pads the type name with zeros.
void PLOT_InitFileHeader(T_PlotFileHeader* header, uint32_t capacity, uint32_t channels)
{
    std::memset(header, 0, sizeof(*header));
    header->dwHeaderSize = PLOT_FILE_HEADER_SIZE;
    header->dwSlotOffset = PLOT_FILE_HEADER_SIZE;
    std::memcpy(header->szTypeName, PLOT_FILE_TYPE_NAME, sizeof(PLOT_FILE_TYPE_NAME));
    header->dwDataOffset = DataOffset(channels);
    header->dwRecordSize = kRecordSize;
    header->dwChannels = channels;
    header->dwCapacity = capacity;
}

// Checks the header in place and replaces it as a whole if one field is wrong. The new header has
// no valid rows, so the old contents are given up. False means the header was replaced, not that
// it is unusable.
bool PLOT_CheckFileHeader(T_PlotFileHeader* header, uint32_t capacity, uint32_t channels)
{
    // Padded with zeros to the full field because all 64 bytes are compared; leftovers behind a
    // matching name fail the check.
    char name[64] = {};
    std::memcpy(name, PLOT_FILE_TYPE_NAME, sizeof(PLOT_FILE_TYPE_NAME));
    const T_PlotFileHeader& h = *header;
    // Every field that places rows is checked: a damaged or foreign file must never make the
    // ring reach outside the view.
    const bool sound = h.dwHeaderSize >= 72 && std::memcmp(h.szTypeName, name, sizeof(name)) == 0 &&
                       h.dwChannels >= 1 && h.dwChannels <= PLOT_SAMPLE_CHANNELS &&
                       h.dwDataOffset == DataOffset(h.dwChannels) && h.dwRecordSize == kRecordSize &&
                       h.dwCapacity >= PLOT_FILE_MIN_ROWS && h.dwCapacity <= PLOT_FILE_MAX_ROWS &&
                       h.dwValidRows <= h.dwCapacity && h.dwWriteIndex < h.dwCapacity;
    if (sound) return true;
    PLOT_InitFileHeader(header, capacity, channels);
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1.0, "Invalid plot file header had to be corrected !");
    return false;
}

// Reads at explicit offsets, so the file position does not move. Short reads are continued and
// interrupted ones repeated; an end of file before the full header is a failure and may leave the
// header partly filled.
bool PLOT_ReadFileHeader(int file, T_PlotFileHeader* header)
{
    if (file < 0 || header == nullptr) return false;
    size_t done = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(header);
    while (done < sizeof(*header)) {
        const ssize_t n = pread(file, bytes + done, sizeof(*header) - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Releases what the buffer held, locks the file, takes over or creates its header, brings the file
// to full length and maps it. An existing valid header wins over the arguments: its channel count
// stays, and its capacity can only grow. On failure the buffer is left without rows and false is
// returned, so the caller can use PLOT_AllocRamBuffer instead.
bool PLOT_OpenFile(T_PlotBuffer* buffer, const char* path, uint32_t capacity, uint32_t channels,
                   bool writable)
{
    if (buffer == nullptr || path == nullptr) return false;
    capacity = std::clamp(capacity, PLOT_FILE_MIN_ROWS, PLOT_FILE_MAX_ROWS);
    if (channels == 0) channels = 1;
    if (channels > static_cast<uint32_t>(PLOT_SAMPLE_CHANNELS)) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Number of plotter channels limited from %d to %d .",
                                static_cast<int>(channels), PLOT_SAMPLE_CHANNELS);
        channels = PLOT_SAMPLE_CHANNELS;
    }
    // Must precede the resets below, which would otherwise lose the only pointer to the memory
    // block or the view.
    if (buffer->iState == PLOT_BUFFER_RAM) PLOT_FreeRamBuffer(buffer);
    if (buffer->iState == PLOT_BUFFER_FILE || buffer->hFile >= 0) PLOT_CloseFile(buffer);
    T_PlotBuffer& b = *buffer;
    b.Header.dwCapacity = 0;
    b.Header.dwValidRows = 0;
    b.pView = nullptr;
    b.pRowBase = nullptr;
    b.iRowStride = 0;
    b.iWritable = writable ? 1 : 0;
    b.iHeaderModified = 0;
    b.hFile = -1;
    b.hMapping = -1;

    // Close-on-exec keeps a started program from inheriting the descriptor, which would hold the
    // lock even after this process closed the file.
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        ReportSystemError("Can't create \"%s\", the system says \"%s\".", path, errno);
        return false;
    }
    // Not shared: a second opener (another instance) must fall back to a RAM ring.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close() may change errno before the message is made.
        const int error = errno;
        close(fd);
        ReportSystemError("Can't create \"%s\", the system says \"%s\".", path, error);
        return false;
    }
    b.hFile = fd;
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    struct stat st {};
    uint64_t fileSize = fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    b.qwFileSizeAtOpen = fileSize;

    if (fileSize < PLOT_FILE_HEADER_SIZE) {
        PLOT_InitFileHeader(&b.Header, capacity, channels);
    } else {
        if (!PLOT_ReadFileHeader(fd, &b.Header)) {
            // The descriptor is closed before PLOT_InitBuffer sets it to -1; the other way round
            // it would leak. The failure paths below keep the same order.
            CloseHandles(&b);
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Could not read file header in \"%s\".", path);
            PLOT_InitBuffer(&b);
            return false;
        }
        PLOT_CheckFileHeader(&b.Header, capacity, channels);
    }
    const uint32_t oldCapacity = b.Header.dwCapacity;
    // A request below the file's capacity does not shrink the ring, so no stored rows are dropped.
    const bool grow = writable && oldCapacity < capacity;
    if (grow) b.Header.dwCapacity = capacity;

    const uint64_t mappingSize = uint64_t{kRecordSize} * b.Header.dwCapacity + b.Header.dwDataOffset;
    // Mapping does not grow a file on Linux: the file gets its full length first.
    if (fileSize < mappingSize && ftruncate(fd, static_cast<off_t>(mappingSize)) != 0) {
        CloseHandles(&b);
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Could not create file mapping object for \"%s\".", path);
        PLOT_InitBuffer(&b);
        return false;
    }
    b.hMapping = fd;
    // A shared mapping, so rows written through the view reach the file without separate write
    // calls.
    void* view = mmap(nullptr, static_cast<size_t>(mappingSize), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        CloseHandles(&b);
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Could not map view of file \"%s\".", path);
        PLOT_InitBuffer(&b);
        return false;
    }
    b.qwMappingSize = mappingSize;
    b.pView = static_cast<uint8_t*>(view);
    b.pRowBase = b.pView + b.Header.dwDataOffset;
    b.iRowStride = RowStride(b.Header.dwChannels);
    // Set only once the view exists, because PLOT_CloseFile takes this state as the sign that
    // there is something to unmap.
    b.iState = PLOT_BUFFER_FILE;
    if (grow) {
        // The old rows in age order at the start of the bigger ring; rows after them are new.
        b.Header.dwCapacity = oldCapacity;
        // Needs the mapped rows and still the old capacity, since that is where the ring used to
        // wrap; the new capacity is put back right after it.
        UnwrapRows(&b);
        b.Header.dwCapacity = capacity;
        // The grown header exists only in memory so far; this flag makes PLOT_CloseFile write it
        // to the file.
        b.iHeaderModified = 1;
    }
    if (writable) {
        if (fileSize < PLOT_FILE_HEADER_SIZE) {
            std::memcpy(b.pView, &b.Header, sizeof(b.Header));
            // Counting the header as present keeps the clearing below from wiping what was just
            // copied; it then starts behind the header.
            fileSize = PLOT_FILE_HEADER_SIZE;
        }
        if (fileSize < b.Header.dwDataOffset) {
            std::memset(b.pView + fileSize, 0, b.Header.dwDataOffset - fileSize);
        }
    }
    return true;
}

void PLOT_CloseFile(T_PlotBuffer* buffer)
{
    if (buffer == nullptr) return;
    T_PlotBuffer& b = *buffer;
    if (b.iState == PLOT_BUFFER_FILE) {
        // The header is kept outside the view while the file is open, so it must be copied back
        // before the view is unmapped. Rows need no such step.
        if (b.iWritable != 0 && b.iHeaderModified != 0 && b.pView != nullptr) {
            std::memcpy(b.pView, &b.Header, sizeof(b.Header));
            b.iHeaderModified = 0;
        }
        b.iState = PLOT_BUFFER_CLOSED;
        // Uses the size stored when mapping, as munmap needs the length of the actual view.
        if (b.pView != nullptr && munmap(b.pView, static_cast<size_t>(b.qwMappingSize)) != 0) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Can't unmap view of file, the system says \"%s\".",
                                    UTL_GetSystemErrorText(errno));
        }
        b.pView = nullptr;
        b.pRowBase = nullptr;
        b.iRowStride = 0;
    }
    CloseHandles(&b);
    // With capacity 0, reading, writing and appending all refuse. The channel count stays in the
    // header, where PLOT_AllocRamBuffer picks it up.
    b.Header.dwCapacity = 0;
}

// The channel count comes from the buffer's header, so a caller sets it there beforehand. There is
// no return value: success shows as the RAM state, failure as capacity 0.
void PLOT_AllocRamBuffer(T_PlotBuffer* buffer, int32_t rows)
{
    if (buffer == nullptr) return;
    if (buffer->iState == PLOT_BUFFER_RAM) PLOT_FreeRamBuffer(buffer);
    if (buffer->iState == PLOT_BUFFER_FILE || buffer->hFile >= 0) PLOT_CloseFile(buffer);
    T_PlotBuffer& b = *buffer;
    const uint32_t channels = std::clamp<uint32_t>(b.Header.dwChannels, 1, PLOT_SAMPLE_CHANNELS);
    b.Header.dwChannels = channels;
    b.iRowStride = RowStride(channels);
    b.Header.dwValidRows = 0;
    // Computed in 64 bits and compared with the limit below, since the allocator takes a 32-bit
    // size and a wrapped product would give too small a block.
    const int64_t bytes = int64_t{b.iRowStride} * (rows > 0 ? rows : 0);
    void* block = (rows > 0 && bytes <= INT32_MAX - 64)
                      ? UTL_NamedMalloc("PlotChn", static_cast<int32_t>(bytes))
                      : nullptr;
    if (block == nullptr) {
        b.Header.dwCapacity = 0;
        return;
    }
    // Resets the whole header, which is why the channel count was saved in a local variable first.
    PLOT_InitFileHeader(&b.Header, static_cast<uint32_t>(rows), channels);
    b.iState = PLOT_BUFFER_RAM;
    b.pRowBase = static_cast<uint8_t*>(block);
    std::memset(block, 0, static_cast<size_t>(bytes));
}

void PLOT_FreeRamBuffer(T_PlotBuffer* buffer)
{
    // The state decides, not the pointer: for a mapped file pRowBase points into the view and must
    // not go to UTL_free.
    if (buffer == nullptr || buffer->iState != PLOT_BUFFER_RAM) return;
    buffer->iState = PLOT_BUFFER_CLOSED;
    UTL_free(buffer->pRowBase);
    buffer->pRowBase = nullptr;
    buffer->iRowStride = 0;
    buffer->Header.dwCapacity = 0;
}

bool PLOT_ReadSample(const T_PlotBuffer* buffer, int32_t row, T_PlotSample* sample)
{
    if (sample == nullptr) return false;
    if (buffer == nullptr || buffer->pRowBase == nullptr || row < 0 ||
        static_cast<uint32_t>(row) >= buffer->Header.dwCapacity ||
        static_cast<uint32_t>(row) >= buffer->Header.dwValidRows) {
        PLOT_ClearSample(sample);
        return false;
    }
    // Copies only the channels the buffer stores. Any further channels in the caller's sample keep
    // their previous contents, whereas a refused read clears the sample.
    std::memcpy(sample, buffer->pRowBase + static_cast<size_t>(row) * buffer->iRowStride,
                static_cast<size_t>(buffer->iRowStride));
    return true;
}

// Overwrites any row within the capacity, filled or not, and leaves the write index and row count
// alone; PLOT_AppendSample advances those.
bool PLOT_WriteSample(T_PlotBuffer* buffer, int32_t row, const T_PlotSample* sample)
{
    if (buffer == nullptr || sample == nullptr || buffer->pRowBase == nullptr || row < 0 ||
        static_cast<uint32_t>(row) >= buffer->Header.dwCapacity) {
        return false;
    }
    std::memcpy(buffer->pRowBase + static_cast<size_t>(row) * buffer->iRowStride, sample,
                static_cast<size_t>(buffer->iRowStride));
    return true;
}

bool PLOT_AppendSample(T_PlotBuffer* buffer, const T_PlotSample* sample)
{
    if (buffer == nullptr || buffer->Header.dwCapacity == 0) return false;
    T_PlotFileHeader& h = buffer->Header;
    uint32_t w = h.dwWriteIndex;
    // Keeps the row inside the ring if the index stands at or beyond the capacity.
    if (w >= h.dwCapacity) w = 0;
    if (!PLOT_WriteSample(buffer, static_cast<int32_t>(w), sample)) return false;
    // Advanced only after the row was written, so a refused write leaves the ring as it was. With
    // 100 rows, index 99 is followed by 0.
    h.dwWriteIndex = (w + 1) % h.dwCapacity;
    if (h.dwValidRows < h.dwCapacity) ++h.dwValidRows;
    buffer->iHeaderModified = 1;
    return true;
}

// Age 1 is the newest row, age 0 the position written next. With capacity 100, a full ring and
// write index 3, age 5 gives -2, wrapped to row 98.
int32_t PLOT_RowIndex(const T_PlotBuffer* buffer, int32_t age)
{
    if (buffer == nullptr) return -1;
    const int64_t c = buffer->Header.dwCapacity;
    const int64_t v = buffer->Header.dwValidRows;
    int64_t r = int64_t{buffer->Header.dwWriteIndex} - age;
    // Ages at or beyond the filled rows are not wrapped, so the result can be negative, which
    // PLOT_ReadSample refuses.
    if (age >= c || age >= v) return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
    if (r < 0) r += c;
    return static_cast<int32_t>(r);
}

// Binary search for the newest row not later than the given time; if all rows are later, the
// oldest is returned. It relies on times rising with each append. Without a buffer the result is
// an index beyond any capacity, and for an empty ring it is 0, which PLOT_ReadSample refuses as
// well.
int32_t PLOT_FindSampleByTime(const T_PlotBuffer* buffer, double unixTime)
{
    if (buffer == nullptr || buffer->pRowBase == nullptr) return 2147483647;
    const int64_t c = buffer->Header.dwCapacity;
    const int64_t v = std::min<int64_t>(buffer->Header.dwValidRows, c);
    if (v <= 0) return 0;
    const int64_t w = buffer->Header.dwWriteIndex;
    // Ages 1..v are the filled rows, newest first. The write position (age 0) is not among
    // them: in a wrapped ring it holds the oldest row, which would break the order the
    // search relies on.
    const auto rowOfAge = [&](int64_t age) { return ((w - age) % c + c) % c; };
    int64_t lo = 1, hi = v;
    while (lo < hi) {
        // With times 40, 30, 20, 10 at ages 1 to 4 and 25 wanted, age 2 is too late, so lo becomes
        // 3; age 3 fits, so hi becomes 3 and the search ends there.
        const int64_t mid = lo + (hi - lo) / 2;
        double t = 0.0;
        // Copied rather than read through a double pointer, so the row's address needs no
        // particular alignment.
        std::memcpy(&t, buffer->pRowBase + static_cast<size_t>(rowOfAge(mid)) * buffer->iRowStride, sizeof(t));
        if (t > unixTime) lo = mid + 1;
        else hi = mid;
    }
    return static_cast<int32_t>(rowOfAge(lo));
}
