#pragma once
// Generic data values made by the runtime's IFactory by type name: "String", "Boolean",
// "Sint32", "Float32", "Color", "Float32<3>", "Interface", arrays "T[]" / "T[N]",
// "Map<T>" and the registered structures ("Manifest_field", "Material_data", ...).

#include "mi/BaseInterface.h"

namespace mi {

// ids of our own (not quoted anywhere else)
class IData : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x5A3C0E01, 0x7D21, 0x4B6A, 0x9E10, 0x0D4C5B6A7001ULL)
    // The type name the value was created with.
    virtual const char* get_type_name() const = 0;
};

class IString : public IData {
public:
    MI_INTERFACE_ID(IData, 0x5A3C0E02, 0x7D21, 0x4B6A, 0x9E10, 0x0D4C5B6A7002ULL)
    virtual const char* get_c_str() const = 0;
    virtual void set_c_str(const char* text) = 0;
};

class IBoolean : public IData {
public:
    MI_INTERFACE_ID(IData, 0x5A3C0E03, 0x7D21, 0x4B6A, 0x9E10, 0x0D4C5B6A7003ULL)
    virtual bool get_value() const = 0;
    virtual void set_value(bool value) = 0;
};

class ISint32 : public IData {
public:
    MI_INTERFACE_ID(IData, 0x5A3C0E04, 0x7D21, 0x4B6A, 0x9E10, 0x0D4C5B6A7004ULL)
    virtual Sint32 get_value() const = 0;
    virtual void set_value(Sint32 value) = 0;
};

class IFloat32 : public IData {
public:
    MI_INTERFACE_ID(IData, 0x5A3C0E05, 0x7D21, 0x4B6A, 0x9E10, 0x0D4C5B6A7005ULL)
    virtual Float32 get_value() const = 0;
    virtual void set_value(Float32 value) = 0;
};

struct Color_struct {
    Float32 r = 0, g = 0, b = 0, a = 1;
};

struct Float32_3_struct {
    Float32 x = 0, y = 0, z = 0;
};

class IColor : public IData {
public:
    MI_INTERFACE_ID(IData, 0x5A3C0E06, 0x7D21, 0x4B6A, 0x9E10, 0x0D4C5B6A7006ULL)
    virtual Color_struct get_value() const = 0;
    virtual void set_value(const Color_struct& value) = 0;
};

class IFloat32_3 : public IData {
public:
    MI_INTERFACE_ID(IData, 0x5A3C0E07, 0x7D21, 0x4B6A, 0x9E10, 0x0D4C5B6A7007ULL)
    virtual Float32_3_struct get_value() const = 0;
    virtual void set_value(const Float32_3_struct& value) = 0;
};

// A slot of type "Interface": holds any interface (or none).
class IPointer : public IData {
public:
    MI_INTERFACE_ID(IData, 0x5A3C0E08, 0x7D21, 0x4B6A, 0x9E10, 0x0D4C5B6A7008ULL)
    // 0 set; -1 the value does not fit the slot's type
    virtual Sint32 set_pointer(base::IInterface* value) = 0;
    // One reference for the caller, or null.
    virtual base::IInterface* get_pointer() const = 0;
};

class IArray : public IData {
public:
    MI_INTERFACE_ID(IData, 0x5A3C0E09, 0x7D21, 0x4B6A, 0x9E10, 0x0D4C5B6A7009ULL)
    virtual Size get_length() const = 0;
    // One reference for the caller; null out of bounds. Elements are live: editing one
    // edits the array.
    virtual const base::IInterface* get_element(Size index) const = 0;
    virtual base::IInterface* get_element(Size index) = 0;
    // 0 set; -1 out of bounds; -2 the value does not fit the element type
    virtual Sint32 set_element(Size index, base::IInterface* value) = 0;
    virtual bool empty() const = 0;

    template <class T>
    T* get_element(Size index)
    {
        base::Handle<base::IInterface> element(get_element(index));
        return element ? element->get_interface<T>() : nullptr;
    }
    template <class T>
    const T* get_element(Size index) const
    {
        base::Handle<const base::IInterface> element(get_element(index));
        return element ? element->get_interface<T>() : nullptr;
    }
};

class IDynamic_array : public IArray {
public:
    MI_INTERFACE_ID(IArray, 0x5A3C0E0A, 0x7D21, 0x4B6A, 0x9E10, 0x0D4C5B6A700AULL)
    // New elements are default values of the element type.
    virtual void set_length(Size size) = 0;
    virtual void clear() = 0;
    // 0 appended; -2 the value does not fit the element type
    virtual Sint32 push_back(base::IInterface* value) = 0;
};

class IStructure : public IData {
public:
    MI_INTERFACE_ID(IData, 0x5A3C0E0B, 0x7D21, 0x4B6A, 0x9E10, 0x0D4C5B6A700BULL)
    virtual Size get_length() const = 0;
    virtual const char* get_key(Size index) const = 0;
    virtual bool has_key(const char* key) const = 0;
    // Members of type "Interface" answer the held interface itself, the others their value.
    // One reference for the caller; null for an unknown key or an empty slot.
    virtual const base::IInterface* get_value(const char* key) const = 0;
    virtual base::IInterface* get_value(const char* key) = 0;
    // 0 set; -1 null value; -2 no such member; -3 the value does not fit the member's type
    virtual Sint32 set_value(const char* key, base::IInterface* value) = 0;

    template <class T>
    T* get_value(const char* key)
    {
        base::Handle<base::IInterface> value(get_value(key));
        return value ? value->get_interface<T>() : nullptr;
    }
    template <class T>
    const T* get_value(const char* key) const
    {
        base::Handle<const base::IInterface> value(get_value(key));
        return value ? value->get_interface<T>() : nullptr;
    }
};

class IMap : public IData {
public:
    MI_INTERFACE_ID(IData, 0x5A3C0E0C, 0x7D21, 0x4B6A, 0x9E10, 0x0D4C5B6A700CULL)
    virtual Size get_length() const = 0;
    virtual bool has_key(const char* key) const = 0;
    virtual const char* get_key(Size index) const = 0;
    virtual const base::IInterface* get_value(const char* key) const = 0;
    virtual base::IInterface* get_value(const char* key) = 0;
    // 0 inserted; -1 null argument; -2 key exists; -3 the value does not fit the map's type
    virtual Sint32 insert(const char* key, base::IInterface* value) = 0;
    // 0 replaced; -1 null argument; -2 no such key; -3 the value does not fit
    virtual Sint32 set_value(const char* key, base::IInterface* value) = 0;
    // 0 erased; -2 no such key
    virtual Sint32 erase(const char* key) = 0;

    template <class T>
    const T* get_value(const char* key) const
    {
        base::Handle<const base::IInterface> value(get_value(key));
        return value ? value->get_interface<T>() : nullptr;
    }
};

} // namespace mi
