// The completions that EnsureStarted runs, one function each (in their own
// files). To add one: write the function, declare it here and list it in
// Startup.cpp.
#pragma once

#include <cstddef>

namespace platform::gnustep::completions {

// NSProcessInfo: operatingSystemVersion and isOperatingSystemAtLeastVersion:
// answer the emulated macOS version.
void ProcessInfoVersion();

// NSError: helpAnchor answers the user info's "NSHelpAnchor" entry.
void ErrorHelpAnchor();

// NSNetService: the TXT record conversions follow RFC 6763 section 6 and
// answer nil, never raise, for what they cannot convert.
void TXTRecords();

// NSNetService and NSNetServiceBrowser: without avahi-daemon, publish,
// resolve and search report their one failure from the run loop instead of
// aborting; error dictionaries hold the domain number 10; a service made by
// name to resolve takes "local", "" and a type with its final dot.
void NetServiceDaemon();

// NSCalendar: unit ranges and ordinality, minimumRangeOfUnit:, unknown
// identifiers, the current calendar's identifier, week rules of the
// calendar's locale, nil and out-of-range arguments; NSDateComponents:
// isLeapMonth (ICU).
void CalendarAnswers();

// NSUserDefaults: URLForKey:, setURL:forKey:, objectIsForcedForKey: (NO);
// setObject:forKey: refuses values that are no property list; synchronize
// makes what it wrote durable (fsync).
void DefaultsAnswers();

// NSTimeZone: offsets, abbreviations, summer time and transitions of zones
// read from files (CCTZ), +timeZoneDataVersion, +setAbbreviationDictionary:
// (kept and used by the getter and +timeZoneWithAbbreviation:).
void TimeZoneAnswers();

// NSTimeZone: systemTimeZone (and so the default and local zones) is the zone
// the C library takes from TZ or /etc/localtime, made again when TZ changes;
// ICU's default zone follows it.
void SystemTimeZoneAnswers();

// NSLocale: canonical identifiers (language tags too) and display names of
// currencies, countries and calendars (ICU).
void LocaleAnswers();

// NSDateFormatter: one ICU formatter per platform formatter, strict, whole
// texts only; styles, name lists, the 10.0 behaviour, gregorianStartDate,
// +localizedStringFromDate: with nil.
void FormatterAnswers();
// How many formatters have state kept beside them (for tests): each entry
// goes with its formatter.
size_t FormatterStatesKept();
// NSProcessInfo: systemUptime answers a fraction of seconds since boot; the
// automatic-termination pair and its support flag are kept as state.
void ProcessInfoState();

// NSHost: +hostWithName: adds the addresses getaddrinfo knows (IPv6 too);
// isEqualToHost: nil answers NO.
void HostLookup();

// NSFileWrapper: the URL initialiser, reading, writing and matching walk the
// whole tree and report errors; a taken name gives a child a key of its own;
// a wrapper that is no link has no link destination URL (nil, no exception).
void FileWrapperURLs();

// NSDictionary's file attributes: fileSize, filePosixPermissions,
// fileSystemNumber and fileSystemFileNumber answer 0 for a missing entry.
void FileAttributes();

// NSSet: setValue:forKey: sets the value on each member.
void SetKeyValueCoding();

// NSDictionary: hash mixes the entries' keys and their string and URL
// values, not the count alone (attributed strings unique their attribute
// dictionaries by it).
void DictionaryHashes();

// NSArray and NSDictionary: initWithContentsOfFile:/URL: read XML, binary
// and OpenStep property lists (nil for a root of the other kind);
// writeToFile:/URL:atomically: write XML, or answer NO and write nothing
// for content that is not a property list.
void PropertyListFiles();

// NSString: the width (256) and diacritic (128) options in the comparison
// and search forms, and localizedStandardCompare:.
void StringComparisons();

// NSString: initWithCharacters:length: and
// initWithCharactersNoCopy:length:freeWhenDone: keep a leading U+FEFF or
// U+FFFE as the character it is (GNUstep took it for a byte-order mark).
void StringCharacters();

// NSCharacterSet: bitmapRepresentation holds plane 0 whole;
// characterSetWithContentsOfFile: answers nil for a bitmap file it cannot read.
void CharacterSetBitmaps();

// NSURL: resource values, bookmarks and security scope, answered by the
// CoreFoundation library's functions for file URLs (found by name).
void URLResources();

// NSURL: resourceDataUsingCache: (every read of a URL's contents) fetches
// http and https URLs through the library's HTTP client with its limits,
// nil for anything but a whole answer of status 2xx; setResourceData: to
// such a URL answers NO and sends nothing. -[NSData initWithContentsOfURL:]
// and +[NSMutableData dataWithContentsOfURL:] answer nil, not empty data,
// for an unreadable URL.
void URLLoading();

// NSRunLoop: getCFRunLoop answers the run loop itself, which is the
// CoreFoundation run loop of its thread.
void RunLoopCFRunLoop();

// NSRunLoop: a round that triggered a watcher (one holding input already
// read) counts as input, so runMode:beforeDate: returns to let its caller
// see what the watcher delivered instead of blocking again.
void RunLoopTriggeredInput();

// NSDate and NSCalendarDate: a date whose local time the calendar cannot
// break down (before year 1, past about year 1.9 billion, infinite) is
// described by its absolute time; GNUstep's breakdown never returned.
void DateDescriptions();

// NSNumber: a NaN equals another NaN (isEqual:, isEqualToNumber:,
// isEqualToValue:), so that it is one dictionary key, as its hash and
// compare: have it.
void NumberEquality();

// NSArray, NSDictionary and NSSet: equality answers NO past 4096 levels of
// nesting, and a description of a collection that holds itself or nests
// deeper raises NSInvalidArgumentException (GNUstep's recursion overflowed
// the stack).
void CollectionNesting();

// NSBundle: the platform's Contents layout, its locations, dlopen loading
// with the platform's errors, the main bundle of a program in X.app.
void BundleLayout();

}  // namespace platform::gnustep::completions
