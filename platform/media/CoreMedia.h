// The media-time structure and its conversion, under the platform's names,
// exported from the media stand-in library ("CoreMedia.framework"), which
// also makes the media classes AVAsset, AVURLAsset, AVAssetTrack and
// AVMetadataItem at run time when it is loaded.
#pragma once

#include <stdint.h>

/* CMTime and the types of its fields. */
#include "platform/gnustep/CoreMediaTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    kCMTimeFlags_Valid = 1u << 0,
    kCMTimeFlags_HasBeenRounded = 1u << 1,
    kCMTimeFlags_PositiveInfinity = 1u << 2,
    kCMTimeFlags_NegativeInfinity = 1u << 3,
    kCMTimeFlags_Indefinite = 1u << 4,
};

// Seconds of a time: NaN for an invalid or indefinite time, +/-infinity for
// the infinities, else value / timescale.
double CMTimeGetSeconds(CMTime time);

#ifdef __cplusplus
}
#endif
