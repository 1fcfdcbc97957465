/* The Carbon file-manager API of this system: memory handles, file-system
 * references (FSRef), file specifications (FSSpec), alias records and the
 * ATS font service's look-ups, as C
 * functions that libhostbind_platform_carbon.so exports under their platform
 * names.
 *
 * What differs from the platform:
 * - An FSRef holds {magic, device, inode, the item's number in a registry of
 *   paths of this process}: valid only in the process that made it, checked
 *   on every use (paramErr for bytes that are no FSRef, fnfErr when the item
 *   is no longer where it was). It names the item itself: a symbolic link is
 *   not followed.
 * - Alias records are this system's own versioned little-endian format (the
 *   item's path, name, volume, device and inode, and its path relative to the
 *   base), read with every length checked: paramErr for bytes of any other
 *   kind. Resolution: the base plus the relative path, then the recorded
 *   path, each while device and inode match; then the same inode in the
 *   recorded folder (a rename); else fnfErr.
 * - Volumes are the framework's (FolderItem::Volume): vRefNum -100 for the
 *   root's, -101 for the next. A volume's root directory has ID 2, its parent
 *   1; other directory IDs are issued as specs are made and stay valid for
 *   the process. A name longer than 63 bytes gives bdNamErr, never a cut one.
 */
#ifndef HOSTBIND_PLATFORM_CARBON_CARBON_H
#define HOSTBIND_PLATFORM_CARBON_CARBON_H

#include <stddef.h>

#include "platform/cf/CoreFoundation.h"

CF_EXTERN_C_BEGIN

typedef SInt16 OSErr;
typedef SInt32 OSStatus;
typedef long Size;
typedef char* Ptr;
typedef Ptr* Handle;
typedef SInt16 FSVolumeRefNum;
typedef UInt32 FSCatalogInfoBitmap;
typedef UInt32 FSAliasInfoBitmap;
typedef const unsigned char* ConstStr255Param;
typedef unsigned char Str63[64];

enum {
    noErr = 0,
    bdNamErr = -37,
    fnfErr = -43,
    paramErr = -50,
    memFullErr = -108,
    nilHandleErr = -109,
    pathTooLongErr = -2110
};

enum { kFSCatInfoNone = 0 };
enum { kResolveAliasFileNoUI = 1 };

#pragma pack(push, 1)
typedef struct FSRef {
    UInt8 hidden[80];
} FSRef;

typedef struct FSSpec {
    FSVolumeRefNum vRefNum;
    SInt32 parID;
    Str63 name;
} FSSpec;

typedef struct HFSUniStr255 {
    UInt16 length;
    UniChar unicode[255];
} HFSUniStr255;

typedef struct UTCDateTime {
    UInt16 highSeconds;
    UInt32 lowSeconds;
    UInt16 fraction;
} UTCDateTime;

typedef struct FSAliasInfo {
    UTCDateTime volumeCreateDate;
    UTCDateTime targetCreateDate;
    UInt32 fileType;
    UInt32 fileCreator;
    UInt32 parentDirID;
    UInt32 nodeID;
    UInt16 filesystemID;
    UInt16 signature;
    Boolean volumeIsBootVolume;
    Boolean volumeIsAutomounted;
    Boolean volumeIsEjectable;
    Boolean volumeHasPersistentFileIDs;
    Boolean isDirectory;
} FSAliasInfo;
#pragma pack(pop)

typedef struct AliasRecord* AliasPtr;
typedef AliasPtr* AliasHandle;
typedef struct FSCatalogInfo FSCatalogInfo;

/* --- memory handles --- */
CF_EXPORT Handle NewHandle(Size byteCount);
CF_EXPORT void DisposeHandle(Handle h);
CF_EXPORT Size GetHandleSize(Handle h);
CF_EXPORT void HLock(Handle h);
CF_EXPORT void HLockHi(Handle h);
CF_EXPORT void HUnlock(Handle h);
CF_EXPORT OSErr MemError(void);

/* --- references and specifications --- */
CF_EXPORT OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
CF_EXPORT OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
CF_EXPORT OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                                 HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);
CF_EXPORT OSErr FSMakeFSSpec(FSVolumeRefNum vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec);
CF_EXPORT CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* fsRef);

/* --- alias records --- */
CF_EXPORT OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* inAlias);
CF_EXPORT OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged);
CF_EXPORT OSErr FSResolveAliasWithMountFlags(const FSRef* fromFile, AliasHandle inAlias, FSRef* target,
                                             Boolean* wasChanged, unsigned long mountFlags);
CF_EXPORT OSStatus FSCopyAliasInfo(AliasHandle inAlias, HFSUniStr255* targetName, HFSUniStr255* volumeName,
                                   CFStringRef* pathString, FSAliasInfoBitmap* whichInfo, FSAliasInfo* info);
CF_EXPORT Size GetAliasSize(AliasHandle alias);

/* --- ATS fonts ---
 * The font service's faces are fontconfig's, in one table made on first use
 * and kept for the process, in a stable order (file, then face index); a
 * reference is a position in it + 1, 0 none. */
typedef UInt32 ATSFontRef;
typedef UInt32 ATSOptionFlags;
enum { kATSOptionFlagsDefault = 0 };
enum { kATSInvalidFontErr = -980, kATSFontFileErr = -981 };

/* The face whose full name (fontconfig's, in any language) is the name, or
 * whose PostScript name is the name; 0 when none. */
CF_EXPORT ATSFontRef ATSFontFindFromName(CFStringRef name, ATSOptionFlags options);
CF_EXPORT ATSFontRef ATSFontFindFromPostScriptName(CFStringRef name, ATSOptionFlags options);
/* A new string that the caller owns; kATSInvalidFontErr for an unknown
 * reference, paramErr for a NULL destination. */
CF_EXPORT OSStatus ATSFontGetName(ATSFontRef font, ATSOptionFlags options, CFStringRef* name);
CF_EXPORT OSStatus ATSFontGetPostScriptName(ATSFontRef font, ATSOptionFlags options, CFStringRef* name);

/* The metrics of a face in ems (a value times the point size is points),
 * 116 bytes, packed. Horizontal: hhea's ascender, descender, line gap,
 * advance-width maximum and side-bearing minima, OS/2's average width, cap
 * and x-height (version 2 and later), post's italic angle (degrees) and
 * underline. Vertical: vhea's in place of hhea's when the face has one,
 * and the mean of vmtx's non-zero advances in place of the average width;
 * otherwise FreeType's synthesis of vertical metrics (an advance of ascender
 * minus descender, the glyphs centred on the vertical baseline, so half the
 * widest advance either side). No source here gives stem widths and
 * heights: 0, as is any field whose table the face lacks. */
#pragma pack(push, 1)
typedef struct ATSFontMetrics {
    UInt32 version;
    double ascent;
    double descent;
    double leading;
    double avgAdvanceWidth;
    double maxAdvanceWidth;
    double minLeftSideBearing;
    double minRightSideBearing;
    double stemWidth;
    double stemHeight;
    double capHeight;
    double xHeight;
    double italicAngle;
    double underlinePosition;
    double underlineThickness;
} ATSFontMetrics;
#pragma pack(pop)

/* kATSInvalidFontErr for an unknown reference (0 included), paramErr for a
 * NULL record, kATSFontFileErr when FreeType cannot read the face's file;
 * the record is untouched then. */
CF_EXPORT OSStatus ATSFontGetHorizontalMetrics(ATSFontRef font, ATSOptionFlags options, ATSFontMetrics* metrics);
CF_EXPORT OSStatus ATSFontGetVerticalMetrics(ATSFontRef font, ATSOptionFlags options, ATSFontMetrics* metrics);
/* The face's file as fontconfig lists it (a link stays the link). */
CF_EXPORT OSStatus ATSFontGetFileReference(ATSFontRef font, FSRef* file);
CF_EXPORT OSStatus ATSFontGetFileSpecification(ATSFontRef font, FSSpec* file);

/* This system's own: the file and FreeType face index (named instances in
 * the high 16 bits) of a reference, for the CoreGraphics stand-in, which
 * finds it by name in "Carbon.framework". The path lives as long as the
 * process. False for an unknown reference. */
CF_EXPORT Boolean hostbind_ats_font_face(ATSFontRef font, const char** path, SInt32* faceIndex);

CF_EXTERN_C_END

#endif
