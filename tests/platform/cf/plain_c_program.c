/* A C program written for the platform: it links only the CoreFoundation
 * library and does no set-up of its own, on the main thread and on another. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "platform/cf/CoreFoundation.h"

/* Returns nonzero only when every check below holds. All objects are made first and tested in one
   && chain that opens with null checks, so a failed creation ends the chain before a later call is
   given that object. */
static int Exercise(void) {
    CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, "name", kCFStringEncodingUTF8);
    /* The literal is split because a hex escape takes every hex digit after it: "\x9fe" would be
       one escape, too large for a char. C3 9F is the UTF-8 form of U+00DF. */
    CFStringRef value = CFStringCreateWithCString(kCFAllocatorDefault, "Stra\xc3\x9f" "e", kCFStringEncodingUTF8);
    int n = 42;
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &n);
    const void* keys[] = {key};
    const void* values[] = {value};
    CFDictionaryRef dict =
        CFDictionaryCreate(NULL, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const void* items[] = {number, kCFBooleanTrue, kCFNull};
    CFArrayRef array = CFArrayCreate(NULL, items, 3, &kCFTypeArrayCallBacks);
    /* A leading U+FEFF is a character: only decoded bytes carry marks. */
    const UniChar marked[] = {0xFEFF, 'x'};
    CFStringRef units = CFStringCreateWithCharacters(NULL, marked, 2);
    /* A maximum length of 0 means no limit, not an empty string. */
    CFMutableStringRef copy = units ? CFStringCreateMutableCopy(NULL, 0, units) : NULL;
    char buffer[64];
    int ok = key && value && number && dict && array && CFDictionaryGetCount(dict) == 1 &&
             CFEqual(CFDictionaryGetValue(dict, key), value) && CFArrayGetCount(array) == 3 &&
             CFBooleanGetValue(kCFBooleanTrue) && !CFBooleanGetValue(kCFBooleanFalse) &&
             CFGetTypeID(kCFNull) == CFNullGetTypeID() && CFGetTypeID(value) == CFStringGetTypeID() &&
             CFStringGetCString(value, buffer, sizeof buffer, kCFStringEncodingUTF8) &&
             strcmp(buffer, "Stra\xc3\x9f" "e") == 0 && kCFAbsoluteTimeIntervalSince1904 == 3061152000.0 &&
             kCFAllocatorNull != NULL && kCFTypeArrayCallBacks.retain != NULL && units && copy &&
             CFStringGetLength(units) == 2 && CFStringGetLength(copy) == 2 &&
             CFStringGetCharacterAtIndex(copy, 0) == 0xFEFF;
    if (copy) CFRelease(copy);
    if (units) CFRelease(units);
    CFRelease(array);
    CFRelease(dict);
    CFRelease(number);
    CFRelease(value);
    CFRelease(key);
    return ok;
}

/* The result goes out through the pointer to the int in main, so the return value is unused. */
static void* OnThread(void* result) {
    *(int*)result = Exercise();
    return NULL;
}

int main(void) {
    int onThread = 0;
    pthread_t thread;
    if (!Exercise()) {
        fprintf(stderr, "main thread failed\n");
        return 1;
    }
    /* The order matters: join runs only if the thread was started, and onThread is read only after
       join, when the thread's write is finished and visible. */
    if (pthread_create(&thread, NULL, OnThread, &onThread) != 0 || pthread_join(thread, NULL) != 0 || !onThread) {
        fprintf(stderr, "other thread failed\n");
        return 1;
    }
    puts("ok");
    return 0;
}
