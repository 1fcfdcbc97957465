/* The media time of the media stand-in ("CoreMedia.framework",
 * platform/media/CoreMedia.h, which takes it from here), for code of the
 * layers below it that finds CMTimeGetSeconds by name and includes nothing
 * of it: such a function is called through a pointer of its own type (a
 * call through another function type is undefined, and clang's
 * -fsanitize=function stops it), so both sides must name the same
 * structure. Plain C, as the stand-in's header is. */
#ifndef HOSTBIND_PLATFORM_GNUSTEP_COREMEDIATYPES_H
#define HOSTBIND_PLATFORM_GNUSTEP_COREMEDIATYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int64_t CMTimeValue;
typedef int32_t CMTimeScale;
typedef int64_t CMTimeEpoch;
typedef uint32_t CMTimeFlags;

typedef struct {
    CMTimeValue value;
    CMTimeScale timescale;
    CMTimeFlags flags;
    CMTimeEpoch epoch;
} CMTime;

#ifdef __cplusplus
}
#endif

#endif
