/*
 * The Quelm engine back-end interface: every record, code and callback type exchanged
 * between the program's binding and an engine back end, and the 28 entry points.
 * Both sides include this one header so that record sizes and codes cannot drift.
 *
 * All records are little-endian with natural alignment on a 64-bit target; the sizes
 * and offsets the program relies on are checked below. Fields named "reserved" are
 * written as zero by whoever fills the record.
 */
#ifndef QUELM_ENGINE_API_H
#define QUELM_ENGINE_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__cplusplus)
#define QUELM_STATIC_ASSERT(condition, text) static_assert(condition, text)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QUELM_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#else
#define QUELM_STATIC_ASSERT(condition, text)
#endif

QUELM_STATIC_ASSERT(sizeof(void*) == 8, "the engine interface is defined for 64-bit targets");

/* ---- Versions and platform ids ------------------------------------------------------ */

/* QuelmApiVersion: passed by the program to quelmGetCurrentVersionImpl and quelmContextInitImpl. */
#define QUELM_API_VERSION 0x1000Cu
/* Oldest API version a back end may report and still be listed as compatible. */
#define QUELM_MIN_API_VERSION 0x10008u
/* Level of every row of the linker's platform table; also the linked-buffer format version. */
#define QUELM_PLATFORM_LEVEL 14u

/* QuelmEngineIDEnum: engine platform ids, shared with the linker's platform table. */
typedef uint32_t QuelmEngineIDEnum;
enum {
    QuelmEngineID_VulkanInternalArm64 = 0x01,
    QuelmEngineID_MetalX64 = 0x02,
    QuelmEngineID_MetalArm64 = 0x03,
    QuelmEngineID_MetalInternalX64 = 0x04,
    QuelmEngineID_MetalInternalArm64 = 0x05,
    QuelmEngineID_D3D11Arm64 = 0x07,
    QuelmEngineID_D3D11X64 = 0x0B,
    QuelmEngineID_OpenGL3X64 = 0x0C,
    QuelmEngineID_OpenGL3Arm64 = 0x0F,
    QuelmEngineID_SoftwareCpu = 0x10,
    QuelmEngineID_VulkanX64 = 0x12,
    QuelmEngineID_Sse2Cpu = 0x13,
    QuelmEngineID_NeonDesktop = 0x16,
    QuelmEngineID_VulkanArm64 = 0x17,
    QuelmEngineID_NeonMobile = 0x1B,
    QuelmEngineID_VulkanInternalX64 = 0x1F
};

/* ---- Status codes ------------------------------------------------------------------- */

/* The program does not examine statuses; failures it should see also go through the
 * Error callback. */
typedef uint32_t QuelmStatus;
enum {
    QuelmStatus_Ok = 0,
    QuelmStatus_InvalidArgument = 1,      /* null pointer, unknown object, index out of range */
    QuelmStatus_UnsupportedApiVersion = 2,
    QuelmStatus_InvalidLinkedBuffer = 3,  /* damaged or foreign linked buffer */
    QuelmStatus_OutOfMemory = 4,
    QuelmStatus_Busy = 5,                 /* not allowed while the handle computes, or objects still alive */
    QuelmStatus_Stopped = 6,
    QuelmStatus_NotComputed = 7,          /* the output has no result */
    QuelmStatus_TypeMismatch = 8,
    QuelmStatus_NotSupported = 9,
    QuelmStatus_Internal = 10
};

/* ---- Value types, pixel formats, callbacks ------------------------------------------ */

/* QuelmValueType: types of inputs and outputs. */
typedef uint32_t QuelmValueType;
enum {
    QuelmValueType_Float = 0,
    QuelmValueType_Float2 = 1,
    QuelmValueType_Float3 = 2,
    QuelmValueType_Float4 = 3,
    QuelmValueType_Integer = 4,
    QuelmValueType_Image = 5,
    QuelmValueType_Text = 6,
    QuelmValueType_Path = 7, /* linked inputs only; never pushed by the program */
    QuelmValueType_Integer2 = 8,
    QuelmValueType_Integer3 = 9,
    QuelmValueType_Integer4 = 10
};

/* Pixel format codes of QuelmImage_; a reader masks the code with QUELM_PIXEL_FORMAT_MASK. */
enum {
    QuelmPixelFormat_RGBA8 = 0x00, /* also BGRA8, told apart by the channel order */
    QuelmPixelFormat_Gray8 = 0x0C,
    QuelmPixelFormat_RGBA16 = 0x10,
    QuelmPixelFormat_Gray16 = 0x1C,
    QuelmPixelFormat_RGBA32F = 0x40,
    QuelmPixelFormat_Gray32F = 0x4C,
    QuelmPixelFormat_RGBA16F = 0x50,
    QuelmPixelFormat_Gray16F = 0x5C
};
#define QUELM_PIXEL_FORMAT_MASK 0x5Cu
/* Whether a pixel format code's samples are 8-bit (RGBA8, BGRA8, Gray8): neither its 16-bit bit
 * (0x10) nor its float bit (0x40) is set. */
static inline int quelmPixelFormatIs8Bit(uint32_t code)
{
    return (code & 0x50u) == 0;
}
/* Channel order: two bits per channel (red, green, blue, alpha) giving its byte position. */
#define QUELM_CHANNEL_ORDER_RGBA 0xE4u
#define QUELM_CHANNEL_ORDER_BGRA 0xC6u

/* QuelmCallbackType: callbacks installed per context with quelmContextSetCallback. */
typedef uint32_t QuelmCallbackType;
enum {
    QuelmCallback_OutputCompleted = 2,
    QuelmCallback_OutOfMemory = 3,
    QuelmCallback_RowsRendered = 4,
    QuelmCallback_Malloc = 5,
    QuelmCallback_Free = 6,
    QuelmCallback_InputImageLock = 9,
    QuelmCallback_InputImageUnlock = 10,
    QuelmCallback_Cache = 11,
    QuelmCallback_Profiling = 12,
    QuelmCallback_Error = 13,
    QuelmCallback_OutputRows = 14,
    QuelmCallback_OutputRowsPlace = 15
};
#define QUELM_CALLBACK_TYPE_LIMIT 16u

/* Flags of quelmHandleGetOutputs: value bytes of a value output, or the image record. */
#define QUELM_GET_OUTPUTS_IMAGE 0x00u
#define QUELM_GET_OUTPUTS_VALUE 0x10u
/* Flag of quelmHandleStart: the program computes the handle no more after this computation,
 * so no result need stay for a next one (this back end's; a back end may ignore it). This
 * back end also gives back the pixels of the graph's bitmaps once no node reads them again:
 * a later computation that needs them fails those nodes. */
#define QUELM_START_LAST_COMPUTATION 0x1u
/* Flags the program passes to quelmHandlePushOutputs. */
#define QUELM_PUSH_OUTPUTS_DEFAULT 0x1002u
/* With it, the pushed image outputs are asked for as rows: through an installed OutputRows
 * callback where the back end can give them so (this back end's; a back end may ignore it). */
#define QUELM_PUSH_OUTPUTS_AS_ROWS 0x10000u

/* Cache callback flags. */
#define QUELM_CACHE_EVICT 0x1u
#define QUELM_CACHE_FETCH 0x2u
#define QUELM_CACHE_RELEASE 0x4u

/* Profiling callback phases. */
#define QUELM_PROFILING_BEGIN 0u
#define QUELM_PROFILING_END 1u

/* States written by quelmHandleGetState. */
#define QUELM_HANDLE_IDLE 0u
#define QUELM_HANDLE_RUNNING 1u

/* ---- Opaque objects and records ----------------------------------------------------- */

typedef struct QuelmContext_ QuelmContext_;
typedef struct QuelmHandle_ QuelmHandle_;

/* Version record filled by quelmGetCurrentVersionImpl. One caller passes a 72-byte
 * record and another a 64-byte one; the back end writes exactly these 64 bytes. */
typedef struct QuelmVersion_ {
    uint32_t engineId;      /* QuelmEngineIDEnum */
    uint32_t reserved0;
    const char* name;
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
    uint32_t reserved1;
    const char* suffix;     /* shown after a "-" when not empty */
    const char* extraText;
    uint32_t hexCode;
    uint32_t loadStatus;    /* 0: the back end is usable */
    uint32_t apiVersion;
    uint32_t platformLevel;
} QuelmVersion_;

/* Device record given to quelmContextInitImpl; CPU back ends ignore it. */
typedef struct QuelmDeviceInit_ {
    uint32_t reserved;         /* not filled by the program */
    uint32_t adapter;          /* Direct3D 11 adapter number, else 0 */
    const void* platform;      /* the render engine's component manager, may be null */
    uint32_t renderSlot;       /* 0xFFFFFFFF when none */
    uint32_t padding;
} QuelmDeviceInit_;

/* Hardware resources a handle may use. One caller sizes the record 112 bytes and
 * another 120: the record is 112 bytes and a back end reads nothing beyond them. */
typedef struct QuelmHardResources_ {
    uint8_t reserved0[80];
    uint64_t memoryBudget;     /* bytes for cached results; 0 = no limit (the program sets 2 GiB) */
    uint8_t reserved1[24];
} QuelmHardResources_;

/* Written by quelmHandleGetDesc. */
typedef struct QuelmHandleDesc_ {
    uint32_t outputCount;
    uint32_t inputCount;
    uint32_t nodeCount;
    uint32_t parameterWords;   /* class-0 words plus the linked parameter words */
    uint32_t engineId;
    uint32_t reserved[3];
} QuelmHandleDesc_;

#define QUELM_OUTPUT_DYNAMIC_SIZE 0x1u

/* Written by quelmHandleGetOutputDesc. */
typedef struct QuelmOutputDesc_ {
    uint32_t uid;
    uint32_t node;             /* linked node number that produces the output */
    uint32_t width;            /* image outputs: pixels after the maximum node size; else 0 */
    uint32_t height;
    uint32_t pixelFormat;      /* image outputs: pixel format code; else 0 */
    uint32_t valueType;        /* QuelmValueType */
    uint32_t mipmapCount;      /* image outputs: levels delivered (always 1); else 0 */
    uint32_t flags;            /* QUELM_OUTPUT_DYNAMIC_SIZE */
} QuelmOutputDesc_;

/* userCount of an input read by too many nodes to list. */
#define QUELM_MANY_USERS 4095u

/* Written by quelmHandleGetInputDesc. */
typedef struct QuelmInputDesc_ {
    uint32_t uid;
    uint32_t valueType;        /* QuelmValueType */
    uint32_t slot;             /* word of the parameter block */
    uint32_t userCount;        /* QUELM_MANY_USERS when not listed */
    uint32_t words;            /* words the value takes in the parameter block */
    uint32_t reserved[3];
} QuelmInputDesc_;

/* Written by quelmHandleGetInputImageDesc: the size the first reading node works at. */
typedef struct QuelmInputImageDesc_ {
    uint32_t uid;
    uint32_t width;            /* 0 when no reading node is listed */
    uint32_t height;
    uint32_t reserved;
} QuelmInputImageDesc_;

/* An image crossing the interface: level 0, packed rows, top row first. */
typedef struct QuelmImage_ {
    void* pixels;
    uint16_t width;
    uint16_t height;
    uint8_t pixelFormat;
    uint8_t channelOrder;      /* 0 for one-channel formats */
    uint8_t mipmapCount;
    uint8_t reserved;
} QuelmImage_;

/* The record pushed for an Image input; the program fills it when the image is locked. */
typedef struct QuelmTextureInput_ {
    QuelmImage_ image;
    uint32_t width;
    uint32_t height;
    uint8_t pixelFormat;
    uint8_t mipmapCount;
    uint8_t reserved[6];
} QuelmTextureInput_;

/* ---- Callback signatures (what the back end calls) ---------------------------------- */

typedef void (*QuelmCallbackFn)(void); /* generic form given to quelmContextSetCallback */

typedef void (*QuelmOutputCompletedFn)(QuelmHandle_* handle, uint32_t outputIndex, void* job);
typedef void (*QuelmOutOfMemoryFn)(QuelmContext_* context, int32_t videoMemory);
typedef void* (*QuelmMallocFn)(uint64_t size, uint64_t alignment);
typedef void (*QuelmFreeFn)(void* memory);
typedef void (*QuelmInputImageLockFn)(QuelmHandle_* handle, void* inputUser, uint32_t inputIndex,
                                      QuelmTextureInput_** texture);
typedef void (*QuelmInputImageUnlockFn)(QuelmHandle_* handle, void* inputUser, uint32_t inputIndex);
/* Ok when the request was served whole: an evicted block is kept until released, a fetch
 * wrote all size bytes. Any other status: the engine keeps nothing of the block and computes
 * the result again when it is needed. */
typedef QuelmStatus (*QuelmCacheFn)(QuelmHandle_* handle, uint32_t flags, uint32_t blockId, void* data,
                                    uint64_t size);
typedef void (*QuelmProfilingFn)(QuelmHandle_* handle, void* job, uint32_t phase, uint32_t index);
/* The rows of the node being rendered done so far, out of the rows of its current row loop
 * (a node may run several loops, each from 0 again): called while the node renders, from the
 * thread that renders it and never at the same time as another callback of the computation.
 * This back end's; a back end may never call it. */
typedef void (*QuelmRowsRenderedFn)(QuelmHandle_* handle, void* job, uint32_t index, uint32_t rowsDone,
                                    uint32_t rows);
/* Rows [firstRow, firstRow + rowCount) of image output outputIndex, pushed with
 * QUELM_PUSH_OUTPUTS_AS_ROWS, given top to bottom as they are rendered: `rows` describes them
 * (pixels: the first row, `stride` bytes to the next; width and height: the output's whole
 * size; its pixel format and channel order, as quelmHandleGetOutputs would give them) and is
 * the back end's, valid during the call only. `opaque` is the same in every call of an output
 * and known before its first rows: nonzero when every alpha value of the output is opaque (or
 * its format has none), zero when that is not known beforehand (the rows then tell). An
 * output the back end cannot give so (not rendered in bands, its result read by more than the
 * output) is delivered whole, as without the flag. OutputCompleted follows its last rows; the
 * output then has no image to get. Called from the thread that renders, never at the same time as another callback of the
 * computation. This back end's; a back end may never call it. */
typedef void (*QuelmOutputRowsFn)(QuelmHandle_* handle, uint32_t outputIndex, void* job, uint32_t firstRow,
                                  uint32_t rowCount, const QuelmImage_* rows, uint64_t stride, uint32_t opaque);
/* Where the back end is to write rows [firstRow, firstRow + rowCount) of an image output it
 * gives as rows (OutputRows), asked before it renders them: `rows` and `opaque` describe them
 * as the OutputRows call that gives them will (pixels null), `rowBytes` is a row's bytes. The
 * program returns memory for those rows, packed rowBytes apart, the first on 64 bytes, which
 * the back end may write until that OutputRows call (its pixels then point there, unless the
 * back end gave the rows from elsewhere), or null: the back end keeps them in memory of its
 * own. Asked only for rows the back end gives as it holds them (not converted), from the
 * thread that renders, never at the same time as another callback of the computation, for at
 * most the band after the rows given next. This back end's; a back end may never call it. */
typedef void* (*QuelmOutputRowsPlaceFn)(QuelmHandle_* handle, uint32_t outputIndex, void* job, uint32_t firstRow,
                                        uint32_t rowCount, const QuelmImage_* rows, uint64_t rowBytes,
                                        uint32_t opaque);
/* handle and context may be null; the program reads neither. */
typedef void (*QuelmErrorFn)(QuelmHandle_* handle, QuelmContext_* context, uint64_t wordCount,
                             const uint32_t* words, const char* message);

/* ---- Linked buffer format ----------------------------------------------------------- */

#define QUELM_LINKED_MAGIC_BASE 0x8Eu
#define QUELM_LINKED_MAGIC(platform) ((uint16_t)((((platform)&0x1Fu) << 10) | QUELM_LINKED_MAGIC_BASE))
/* Target word: code generation switch, high byte of the code level, calling-convention mode. */
#define QUELM_TARGET_CODEGEN(target) ((target)&0xFFu)
#define QUELM_TARGET_LEVEL_HIGH(target) (((target) >> 8) & 0xFFu)
#define QUELM_TARGET_CALLING_MODE(target) (((target) >> 16) & 0xFFu)
#define QUELM_TARGET_WORD(codegen, level) \
    ((uint32_t)(((codegen)&0xFFu) | ((level)&0xFF00u) | (((level)&0xFFu) << 16)))
/* Calling-convention modes of native code: 0 and 2 are 32-bit, 1 System V x86-64, 3 Windows x64. */
#define QUELM_CALLING_MODE_SYSV64 1u
#define QUELM_CALLING_MODE_WIN64 3u
/* Words of parameter class 0 in front of the linked input values. */
#define QUELM_CLASS0_WORDS 16u
/* Built-in input "$time": slot 0 and no words of the input block. */
#define QUELM_TIME_INPUT_UID 0x80000000u

/* ---- Entry points, in binding order (slots 2 to 29) --------------------------------- */

#define QUELM_ENGINE_ENTRY_POINTS(X)                                                              \
    X(QuelmStatus, quelmGetCurrentVersionImpl, (QuelmVersion_* version, uint32_t apiVersion))    \
    X(QuelmStatus, quelmContextInitImpl,                                                          \
      (QuelmContext_** context, const QuelmDeviceInit_* device, uint32_t apiVersion,             \
       uint32_t flags))                                                                           \
    X(QuelmStatus, quelmContextRelease, (QuelmContext_* context))                                \
    X(QuelmStatus, quelmContextSetCallback,                                                       \
      (QuelmContext_* context, uint32_t type, QuelmCallbackFn callback))                         \
    X(QuelmStatus, quelmContextMemoryFree, (QuelmContext_* context, uint64_t bytesToKeep))       \
    X(QuelmStatus, quelmContextRestoreStates, (QuelmContext_* context))                          \
    X(void*, quelmContextGetOpaqueGraphicsDevice, (QuelmContext_* context))                      \
    X(QuelmStatus, quelmHandleInit,                                                               \
      (QuelmHandle_** handle, QuelmContext_* context, const void* linked, uint64_t linkedSize,  \
       const QuelmHardResources_* hardResources))                                                 \
    X(QuelmStatus, quelmHandleRelease, (QuelmHandle_* handle))                                   \
    X(QuelmStatus, quelmHandlePushOutputs,                                                        \
      (QuelmHandle_* handle, uint32_t flags, const uint32_t* uids, uint32_t uidCount, void* job)) \
    X(QuelmStatus, quelmHandleFlush, (QuelmHandle_* handle))                                     \
    X(QuelmStatus, quelmHandleStart, (QuelmHandle_* handle, uint32_t flags))                     \
    X(QuelmStatus, quelmHandleGetState,                                                           \
      (QuelmHandle_* handle, uint32_t* state, uint32_t* queuedOutputs))                        \
    X(QuelmStatus, quelmHandleSwitchHard,                                                         \
      (QuelmHandle_* handle, uint32_t flags, const QuelmHardResources_* hardResources,           \
       uint64_t size, uint32_t reserved))                                                         \
    X(QuelmStatus, quelmHandleStop, (QuelmHandle_* handle, uint32_t flags))                      \
    X(QuelmStatus, quelmHandleGetOutputs,                                                         \
      (QuelmHandle_* handle, uint32_t flags, uint32_t outputIndex, uint32_t count, void* out))   \
    X(QuelmStatus, quelmHandlePushSetInput,                                                       \
      (QuelmHandle_* handle, uint32_t flags, uint32_t inputIndex, uint32_t valueType,            \
       const void* value, void* inputUser))                                                       \
    X(QuelmStatus, quelmHandleGetDesc, (QuelmHandle_* handle, QuelmHandleDesc_* desc))          \
    X(QuelmStatus, quelmHandleGetOutputDesc,                                                      \
      (QuelmHandle_* handle, uint32_t outputIndex, QuelmOutputDesc_* desc))                     \
    X(QuelmStatus, quelmHandleGetInputDesc,                                                       \
      (QuelmHandle_* handle, uint32_t inputIndex, QuelmInputDesc_* desc))                       \
    X(QuelmStatus, quelmHandleGetInputImageDesc,                                                  \
      (QuelmHandle_* handle, uint32_t inputIndex, QuelmInputImageDesc_* desc))                  \
    X(QuelmStatus, quelmHandleSyncSetLabel, (QuelmHandle_* handle, uint64_t label))              \
    X(QuelmStatus, quelmHandleSyncGetLabel, (QuelmHandle_* handle, uint64_t* label))            \
    X(QuelmContext_*, quelmHandleGetParentContext, (QuelmHandle_* handle))                       \
    X(QuelmStatus, quelmHandleTransferCache,                                                      \
      (QuelmHandle_* handle, QuelmHandle_* target, uint64_t flags))                             \
    X(QuelmStatus, quelmHandleSetUserData, (QuelmHandle_* handle, void* userData))               \
    X(QuelmStatus, quelmHandleGetUserData, (QuelmHandle_* handle, void** userData))              \
    X(QuelmStatus, quelmHandleSetMaxNodeSize,                                                     \
      (QuelmHandle_* handle, uint32_t maxWidth, uint32_t maxHeight))

#define QUELM_ENGINE_ENTRY_POINT_COUNT 28

/* Pointer types for binding by name: PFN_quelmHandleInit and so on. */
#define QUELM_DECLARE_POINTER_TYPE(result, name, parameters) typedef result(*PFN_##name) parameters;
QUELM_ENGINE_ENTRY_POINTS(QUELM_DECLARE_POINTER_TYPE)
#undef QUELM_DECLARE_POINTER_TYPE

/* The back end defines QUELM_ENGINE_EXPORT to mark its definitions as exported. */
#ifndef QUELM_ENGINE_EXPORT
#define QUELM_ENGINE_EXPORT
#endif
#define QUELM_DECLARE_ENTRY_POINT(result, name, parameters) QUELM_ENGINE_EXPORT result name parameters;
QUELM_ENGINE_ENTRY_POINTS(QUELM_DECLARE_ENTRY_POINT)
#undef QUELM_DECLARE_ENTRY_POINT

/* ---- Layout checks ------------------------------------------------------------------ */

QUELM_STATIC_ASSERT(sizeof(QuelmVersion_) == 64, "QuelmVersion_ is 64 bytes");
QUELM_STATIC_ASSERT(offsetof(QuelmVersion_, name) == 8, "QuelmVersion_.name");
QUELM_STATIC_ASSERT(offsetof(QuelmVersion_, major) == 16, "QuelmVersion_.major");
QUELM_STATIC_ASSERT(offsetof(QuelmVersion_, suffix) == 32, "QuelmVersion_.suffix");
QUELM_STATIC_ASSERT(offsetof(QuelmVersion_, extraText) == 40, "QuelmVersion_.extraText");
QUELM_STATIC_ASSERT(offsetof(QuelmVersion_, hexCode) == 48, "QuelmVersion_.hexCode");
QUELM_STATIC_ASSERT(offsetof(QuelmVersion_, loadStatus) == 52, "QuelmVersion_.loadStatus");
QUELM_STATIC_ASSERT(offsetof(QuelmVersion_, apiVersion) == 56, "QuelmVersion_.apiVersion");
QUELM_STATIC_ASSERT(offsetof(QuelmVersion_, platformLevel) == 60, "QuelmVersion_.platformLevel");
QUELM_STATIC_ASSERT(sizeof(QuelmDeviceInit_) == 24, "QuelmDeviceInit_ is 24 bytes");
QUELM_STATIC_ASSERT(offsetof(QuelmDeviceInit_, platform) == 8, "QuelmDeviceInit_.platform");
QUELM_STATIC_ASSERT(offsetof(QuelmDeviceInit_, renderSlot) == 16, "QuelmDeviceInit_.renderSlot");
QUELM_STATIC_ASSERT(sizeof(QuelmHardResources_) == 112, "QuelmHardResources_ is 112 bytes");
QUELM_STATIC_ASSERT(offsetof(QuelmHardResources_, memoryBudget) == 80, "QuelmHardResources_.memoryBudget");
QUELM_STATIC_ASSERT(sizeof(QuelmHandleDesc_) == 32, "QuelmHandleDesc_ is 32 bytes");
QUELM_STATIC_ASSERT(offsetof(QuelmHandleDesc_, inputCount) == 4, "QuelmHandleDesc_.inputCount");
QUELM_STATIC_ASSERT(sizeof(QuelmOutputDesc_) == 32, "QuelmOutputDesc_ is 32 bytes");
QUELM_STATIC_ASSERT(offsetof(QuelmOutputDesc_, valueType) == 20, "QuelmOutputDesc_.valueType");
QUELM_STATIC_ASSERT(sizeof(QuelmInputDesc_) == 32, "QuelmInputDesc_ is 32 bytes");
QUELM_STATIC_ASSERT(sizeof(QuelmInputImageDesc_) == 16, "QuelmInputImageDesc_ is 16 bytes");
QUELM_STATIC_ASSERT(sizeof(QuelmImage_) == 16, "QuelmImage_ is 16 bytes");
QUELM_STATIC_ASSERT(offsetof(QuelmImage_, width) == 8, "QuelmImage_.width");
QUELM_STATIC_ASSERT(offsetof(QuelmImage_, pixelFormat) == 12, "QuelmImage_.pixelFormat");
QUELM_STATIC_ASSERT(offsetof(QuelmImage_, mipmapCount) == 14, "QuelmImage_.mipmapCount");
QUELM_STATIC_ASSERT(sizeof(QuelmTextureInput_) == 32, "QuelmTextureInput_ is 32 bytes");
QUELM_STATIC_ASSERT(offsetof(QuelmTextureInput_, width) == 16, "QuelmTextureInput_.width");
QUELM_STATIC_ASSERT(offsetof(QuelmTextureInput_, pixelFormat) == 24, "QuelmTextureInput_.pixelFormat");
QUELM_STATIC_ASSERT(offsetof(QuelmTextureInput_, mipmapCount) == 25, "QuelmTextureInput_.mipmapCount");

#ifdef __cplusplus
}
#endif

#endif /* QUELM_ENGINE_API_H */
