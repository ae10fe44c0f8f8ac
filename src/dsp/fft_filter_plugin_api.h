/* The interface between an FFT filter of Telvoro and a filter plug-in: the block that host and
 * plug-in share, and the functions a plug-in library exports (by these C names). Plain C, so
 * that plug-in authors can build against it with any C or C++ compiler.
 *
 * The block is 4,352 bytes, little-endian; pointers and handles are 8 bytes each. The host
 * clears it when the filter is made; fields not named here stay zero. */
#ifndef TELVORO_FFT_FILTER_PLUGIN_API_H
#define TELVORO_FFT_FILTER_PLUGIN_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FFP_NUM_PARAMS 32
#define FFP_BLOCK_SIZE 4352

/* FFP_Block.Flags */
#define FFP_FLAG_SET_DEFAULTS 0x1u /* parameters unset: fill in defaults during FFP_Init */

/* FFP_Init results */
#define FFP_INIT_OK 0
#define FFP_INIT_VERSION_INCOMPATIBLE (-3)

/* Position codes of FFP_ProcessTimeDomain2 */
#define FFP_POS_BEFORE_FFT 0 /* the newest half block, before the forward transform */
#define FFP_POS_AFTER_IFFT 1 /* the finished output half, after the overlap-add */
/* 11..15: the left-channel tap points L1..L5 of the processing chain (filter 0 only) */

typedef struct T_FFP_Param {
    char Name[48];        /* listed when the first character is above a blank */
    double Minimum;       /* +48 */
    double Maximum;       /* +56 */
    double Value;         /* +64, written by the host */
    uint8_t Unused[40];   /* +72 */
} T_FFP_Param;

typedef struct T_FFP_Block {
    uint32_t Size;              /*    0  4,352 */
    char InfoText[260];         /*    4  plug-in: shown after loading */
    char MessageText[256];      /*  264  host: load errors; plug-in: messages */
    int32_t MessageCounter;     /*  520  plug-in: raised to post MessageText */
    int32_t PaneRequest;        /*  524  plug-in: 1 = clear the message pane */
    double SampleRate;          /*  528  Hz */
    double BinWidth;            /*  536  Hz per bin */
    double Bin0Frequency;       /*  544  -rate/2 (complex filter) or 0 */
    double AmplitudeScale;      /*  552  full scale * N * 0.25 */
    uint8_t Reserved560[16];    /*  560 */
    double RateDrift;           /*  576  samples per second per second */
    uint8_t Reserved584[40];    /*  584 */
    int32_t BinCount;           /*  624 */
    int32_t Constant50;         /*  628  always 50 */
    int32_t BlockCounter;       /*  632 */
    int32_t FilterIndex;        /*  636  0 or 1 */
    int32_t CallMode;           /*  640  0 never, 1 first spectral step, 2 last */
    uint32_t Flags;             /*  644  FFP_FLAG_... */
    int32_t BlockTimeSeconds;   /*  648  Unix seconds (floor) */
    int32_t BlockTimeNanos;     /*  652 */
    uint8_t Reserved656[24];    /*  656 */
    const float* CosTable;      /*  680  32,768 values of one cosine period */
    uint64_t HostInstance;      /*  688  0 */
    uint64_t HostWindow;        /*  696  an opaque id of the host's window */
    void* PluginModule;         /*  704  the plug-in's own module handle while loaded */
    uint64_t ControlPanel;      /*  712  a panel the plug-in made; destroy it in FFP_Exit */
    uint8_t Reserved720[20];    /*  720 */
    int32_t PanelX;             /*  740 */
    int32_t PanelY;             /*  744 */
    int32_t PanelWidth;         /*  748 */
    int32_t PanelHeight;        /*  752 */
    uint8_t Reserved756[4];     /*  756 */
    T_FFP_Param Params[FFP_NUM_PARAMS]; /* 760 */
    int32_t ParamSetCounter;    /* 4344  plug-in: raised when its parameter set changes */
    int32_t Reserved4348;       /* 4348  0 at each load */
} T_FFP_Block;

/* The layout is binding for every plug-in: checked at compile time on both sides. */
#ifdef __cplusplus
#define FFP_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define FFP_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
FFP_STATIC_ASSERT(sizeof(T_FFP_Block) == FFP_BLOCK_SIZE, "T_FFP_Block size");
FFP_STATIC_ASSERT(sizeof(T_FFP_Param) == 112, "T_FFP_Param size");
FFP_STATIC_ASSERT(offsetof(T_FFP_Param, Minimum) == 48, "T_FFP_Param.Minimum");
FFP_STATIC_ASSERT(offsetof(T_FFP_Param, Maximum) == 56, "T_FFP_Param.Maximum");
FFP_STATIC_ASSERT(offsetof(T_FFP_Param, Value) == 64, "T_FFP_Param.Value");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, Size) == 0, "T_FFP_Block.Size");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, InfoText) == 4, "T_FFP_Block.InfoText");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, MessageText) == 264, "T_FFP_Block.MessageText");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, MessageCounter) == 520, "T_FFP_Block.MessageCounter");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, PaneRequest) == 524, "T_FFP_Block.PaneRequest");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, SampleRate) == 528, "T_FFP_Block.SampleRate");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, BinWidth) == 536, "T_FFP_Block.BinWidth");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, Bin0Frequency) == 544, "T_FFP_Block.Bin0Frequency");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, AmplitudeScale) == 552, "T_FFP_Block.AmplitudeScale");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, RateDrift) == 576, "T_FFP_Block.RateDrift");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, BinCount) == 624, "T_FFP_Block.BinCount");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, Constant50) == 628, "T_FFP_Block.Constant50");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, BlockCounter) == 632, "T_FFP_Block.BlockCounter");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, FilterIndex) == 636, "T_FFP_Block.FilterIndex");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, CallMode) == 640, "T_FFP_Block.CallMode");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, Flags) == 644, "T_FFP_Block.Flags");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, BlockTimeSeconds) == 648, "T_FFP_Block.BlockTimeSeconds");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, BlockTimeNanos) == 652, "T_FFP_Block.BlockTimeNanos");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, CosTable) == 680, "T_FFP_Block.CosTable");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, HostInstance) == 688, "T_FFP_Block.HostInstance");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, HostWindow) == 696, "T_FFP_Block.HostWindow");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, PluginModule) == 704, "T_FFP_Block.PluginModule");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, ControlPanel) == 712, "T_FFP_Block.ControlPanel");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, PanelX) == 740, "T_FFP_Block.PanelX");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, PanelY) == 744, "T_FFP_Block.PanelY");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, PanelWidth) == 748, "T_FFP_Block.PanelWidth");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, PanelHeight) == 752, "T_FFP_Block.PanelHeight");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, Params) == 760, "T_FFP_Block.Params");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, ParamSetCounter) == 4344, "T_FFP_Block.ParamSetCounter");
FFP_STATIC_ASSERT(offsetof(T_FFP_Block, Reserved4348) == 4348, "T_FFP_Block.Reserved4348");

/* The exports, looked up by these names. */
typedef int (*T_FFP_Init)(T_FFP_Block* block);
typedef void (*T_FFP_Exit)(T_FFP_Block* block);
typedef void (*T_FFP_ProcessSpectrum)(T_FFP_Block* block, float* re, float* im, int bins);
typedef void (*T_FFP_ProcessTimeDomain)(T_FFP_Block* block, float* re, float* im, int count);
typedef void (*T_FFP_ProcessTimeDomain2)(T_FFP_Block* block, int position, float* re, float* im,
                                         int count);
typedef int (*T_FFP_ProcessDisplaySpectrum)(T_FFP_Block* block, float* values, int count,
                                            int phaseMode, int channel, double binWidth,
                                            double bin0Frequency);
typedef void (*T_FFP_OnDrawSpectrum)(T_FFP_Block* block, void* drawInfo, int phase);
typedef void (*T_FFP_OnTimer)(T_FFP_Block* block);
typedef int (*T_FFP_ExecCmd)(T_FFP_Block* block, const char* command, char* reply);

#ifdef __cplusplus
}
#endif

#endif
