// Wrapper of Foundation's hosts: this machine, or one found by name or
// address, with its names and addresses.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSArray;

class NSHost : public NSObject {
public:
    using NSObject::NSObject;
    using NSObject::Operator_Compare;

    // Always a wrapper (of nil when the platform answers nil).
    static framework::Ref<NSHost> CurrentHost();
    // Nil when the platform finds no host.
    static framework::Ref<NSHost> CreateWithAddress(const framework::String& address);
    static framework::Ref<NSHost> GetByAddress(const framework::String& address);
    static framework::Ref<NSHost> CreateWithName(const framework::String& name);
    static framework::Ref<NSHost> GetByName(const framework::String& name);

    // Every address / name in the platform's order. An element that is not
    // a string raises TypeMismatchException.
    virtual std::vector<framework::String> Addresses();
    virtual std::vector<framework::String> Names();
    // 0 when the platform says both are the same host, else 1; a Nil host,
    // or a wrapper of nil, on the right gives 1 without asking.
    virtual int64_t Operator_Compare(const framework::Ref<NSHost>& rhs);
    // The host as text: its address.
    virtual framework::String StringValue();
    framework::Variant VariantValue() override;

    // "" when the platform answers nil.
    framework::String Address() const;
    // The platform's arrays; Nil for nil.
    framework::Ref<NSArray> AddressesArray() const;
    framework::Ref<NSArray> NamesArray() const;
    framework::String LocalizedName() const;
    framework::String Name() const;

private:
    static Class ClassRef();
};

}  // namespace Cocoa
