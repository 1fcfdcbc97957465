// An Objective-C++ program that imports GNUstep's Foundation before
// hostbind's headers: Foundation writes a property list, the installed tree
// reads and edits it, and Foundation reads the edit back. Exits 0 when every
// value came through.
#import <Foundation/Foundation.h>

#include <cstdio>
#include <exception>
#include <string>

#include "plist/MacPListBrowser.h"

// Foundation's own words still mean what they meant after hostbind's headers.
static bool FoundationWordsHold() {
    Class none = Nil;
    id nothing = nil;
    return none == Nil && nothing == nil && [NSString class] != Nil;
}

int main() {
    NSAutoreleasePool* pool = [NSAutoreleasePool new];
    int status = 1;
    try {
        NSDictionary* written = [NSDictionary dictionaryWithObjectsAndKeys:@"Meshdrop", @"name",
                                                                           [NSNumber numberWithInt:3], @"count", nil];
        NSData* xml = [NSPropertyListSerialization dataWithPropertyList:written
                                                                 format:NSPropertyListXMLFormat_v1_0
                                                                options:0
                                                                  error:NULL];
        NSString* text = [[[NSString alloc] initWithData:xml encoding:NSUTF8StringEncoding] autorelease];
        const auto tree = MacPListBrowser::CreateFromPListString(framework::String([text UTF8String]), false);
        if (!tree) {
            std::fprintf(stderr, "objcxx_plist: the tree did not read Foundation's list\n");
        } else {
            tree->Child(framework::String("count"), framework::Variant(4));
            tree->Child(framework::String("edited"), framework::Variant("by the tree"));
            const std::string edited = tree->PListStringValue().ToUTF8();
            NSData* back = [NSData dataWithBytes:edited.data() length:edited.size()];
            NSDictionary* read = [NSPropertyListSerialization propertyListWithData:back
                                                                           options:0
                                                                            format:NULL
                                                                             error:NULL];
            if (read == nil || ![[read objectForKey:@"name"] isEqual:@"Meshdrop"] ||
                [[read objectForKey:@"count"] intValue] != 4 ||
                ![[read objectForKey:@"edited"] isEqual:@"by the tree"] || !FoundationWordsHold()) {
                std::fprintf(stderr, "objcxx_plist: Foundation read back %s\n",
                             read == nil ? "nothing" : [[read description] UTF8String]);
            } else {
                std::printf("objcxx_plist: a Foundation list edited by the tree and read back\n");
                status = 0;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "objcxx_plist: %s\n", e.what());
    }
    [pool drain];
    return status;
}
