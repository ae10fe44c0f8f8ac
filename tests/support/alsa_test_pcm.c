/* An ALSA PCM of the tests' own, loaded by ALSA as an I/O plug-in ("pcm_type.telvoro_test"):
 * a sound card without hardware that keeps real time with a timerfd, one period per tick.
 * Capture delivers a known sequence of signed 16-bit samples (frame f, channel c:
 * f * 7 + c * 1001, wrapped to 16 bits); playback appends what it is given to "outfile".
 * It reports its own overruns and underruns as a card would, and can vanish: after
 * "vanish_after" frames its pointer fails and preparing it again answers -ENODEV, as a
 * USB card pulled out does. "stall" keeps the clock from ever starting; "rate" fixes the
 * one rate it accepts. */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <unistd.h>

typedef struct {
    snd_pcm_ioplug_t io;
    int timer;
    int out;                 /* playback's file, -1 none */
    long long ticked;        /* frames the clock has moved since the start */
    long long transferred;   /* frames the application moved */
    long long produced;      /* capture: index of the next frame of the sequence */
    long long vanish_after;  /* frames in all; -1 never */
    long long lifetime;      /* frames ticked over every start */
    int vanished;
    int stall;
} test_pcm_t;

static int16_t sequence_value(long long frame, unsigned channel)
{
    return (int16_t)(uint16_t)((unsigned long long)(frame * 7 + (long long)channel * 1001) & 0xFFFFu);
}

static int test_start(snd_pcm_ioplug_t* io)
{
    test_pcm_t* t = io->private_data;
    if (t->stall) return 0;
    const long long ns = (long long)io->period_size * 1000000000LL / io->rate;
    struct itimerspec period;
    period.it_interval.tv_sec = ns / 1000000000LL;
    period.it_interval.tv_nsec = ns % 1000000000LL;
    period.it_value = period.it_interval;
    return timerfd_settime(t->timer, 0, &period, NULL) < 0 ? -errno : 0;
}

static int test_stop(snd_pcm_ioplug_t* io)
{
    test_pcm_t* t = io->private_data;
    struct itimerspec period;
    memset(&period, 0, sizeof period);
    timerfd_settime(t->timer, 0, &period, NULL);
    return 0;
}

static snd_pcm_sframes_t test_pointer(snd_pcm_ioplug_t* io)
{
    test_pcm_t* t = io->private_data;
    uint64_t ticks = 0;
    if (read(t->timer, &ticks, sizeof ticks) == (ssize_t)sizeof ticks) {
        t->ticked += (long long)ticks * (long long)io->period_size;
        t->lifetime += (long long)ticks * (long long)io->period_size;
    }
    if (t->vanish_after >= 0 && t->lifetime >= t->vanish_after) t->vanished = 1;
    if (t->vanished) return -ENODEV;
    if (io->stream == SND_PCM_STREAM_CAPTURE) {
        if (t->ticked - t->transferred > (long long)io->buffer_size) return -EPIPE; /* overrun */
    } else if (t->ticked > t->transferred) {
        return -EPIPE; /* underrun: the clock passed the last frame written */
    }
    return (snd_pcm_sframes_t)(t->ticked % (long long)io->buffer_size);
}

static snd_pcm_sframes_t test_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                       snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    test_pcm_t* t = io->private_data;
    for (snd_pcm_uframes_t f = 0; f < size; ++f) {
        for (unsigned c = 0; c < io->channels; ++c) {
            const snd_pcm_channel_area_t* a = &areas[c];
            char* p = (char*)a->addr + (a->first + (offset + f) * a->step) / 8;
            if (io->stream == SND_PCM_STREAM_CAPTURE) {
                const int16_t v = sequence_value(t->produced + (long long)f, c);
                memcpy(p, &v, sizeof v);
            } else if (t->out >= 0) {
                if (write(t->out, p, 2) != 2) return -EIO;
            }
        }
    }
    if (io->stream == SND_PCM_STREAM_CAPTURE) t->produced += (long long)size;
    t->transferred += (long long)size;
    return (snd_pcm_sframes_t)size;
}

static int test_prepare(snd_pcm_ioplug_t* io)
{
    test_pcm_t* t = io->private_data;
    if (t->vanished) return -ENODEV;
    test_stop(io);
    t->ticked = 0;
    t->transferred = 0;
    return 0;
}

static int test_close(snd_pcm_ioplug_t* io)
{
    test_pcm_t* t = io->private_data;
    close(t->timer);
    if (t->out >= 0) close(t->out);
    free(t);
    return 0;
}

static const snd_pcm_ioplug_callback_t test_callbacks = {
    .start = test_start,
    .stop = test_stop,
    .pointer = test_pointer,
    .transfer = test_transfer,
    .prepare = test_prepare,
    .close = test_close,
};

SND_PCM_PLUGIN_DEFINE_FUNC(telvoro_test)
{
    (void)root;
    snd_config_iterator_t i, next;
    const char* outfile = NULL;
    long rate = 0;
    long long vanish_after = -1;
    long stall = 0;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0) continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0) continue;
        if (strcmp(id, "outfile") == 0 && snd_config_get_string(n, &outfile) == 0) continue;
        if (strcmp(id, "rate") == 0 && snd_config_get_integer(n, &rate) == 0) continue;
        if (strcmp(id, "vanish_after") == 0) {
            long value = 0;
            if (snd_config_get_integer(n, &value) == 0) {
                vanish_after = value;
                continue;
            }
        }
        if (strcmp(id, "stall") == 0 && snd_config_get_integer(n, &stall) == 0) continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    test_pcm_t* t = calloc(1, sizeof *t);
    if (t == NULL) return -ENOMEM;
    t->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    t->out = -1;
    t->vanish_after = vanish_after;
    t->stall = (int)stall;
    if (t->timer < 0) {
        free(t);
        return -errno;
    }
    if (stream == SND_PCM_STREAM_PLAYBACK && outfile != NULL) {
        t->out = open(outfile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (t->out < 0) {
            const int e = errno;
            close(t->timer);
            free(t);
            return -e;
        }
    }
    t->io.version = SND_PCM_IOPLUG_VERSION;
    t->io.name = "Telvoro test PCM";
    t->io.callback = &test_callbacks;
    t->io.private_data = t;
    t->io.poll_fd = t->timer;
    t->io.poll_events = POLLIN;
    int err = snd_pcm_ioplug_create(&t->io, name, stream, mode);
    if (err < 0) {
        close(t->timer);
        if (t->out >= 0) close(t->out);
        free(t);
        return err;
    }
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE};
    if ((err = snd_pcm_ioplug_set_param_list(&t->io, SND_PCM_IOPLUG_HW_ACCESS, 2, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&t->io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&t->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 8)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&t->io, SND_PCM_IOPLUG_HW_RATE, rate > 0 ? (unsigned)rate : 8000,
                                               rate > 0 ? (unsigned)rate : 192000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&t->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&t->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0) {
        snd_pcm_ioplug_delete(&t->io);
        return err;
    }
    *pcmp = t->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(telvoro_test);
