// TevDB4: the entry point of the catalogue's interface objects.
//
// TevDB4_CreateInstance(identifier, out) makes a new interface object with one
// reference, which the caller gives back with Release(). Managers and records
// are reference counted; every operation answers a TevDB4Result, 0 for success.
// A failed operation leaves a readable reason in TevDB4_LastErrorMessage() of
// the calling thread.
//
// Changes made through managers on one thread form one pending transaction on
// that thread's connection; Commit(kind) on any manager makes permanent
// everything since the last commit. A failed write discards the pending
// transaction, so nothing half-written ever reaches the file. Managers need an
// open library (TevDatabase::initializeLibrary).
#pragma once

#include <cstdint>
#include <string>

using TevDB4Result = std::int32_t;

enum : TevDB4Result {
    kTevDB4_OK = 0,
    kTevDB4_ErrNotFound = 1,       // no such record
    kTevDB4_ErrInvalidArg = 2,     // null pointer, unknown kind or identifier
    kTevDB4_ErrNotInitialized = 3, // no open library
    kTevDB4_ErrNoInterface = 4,    // the identifier names no interface of this kind
    kTevDB4_ErrDatabase = 5,       // the database refused the operation
    kTevDB4_ErrCorrupt = 6,        // the catalogue file is damaged or not a catalogue
    kTevDB4_ErrFull = 7,           // the disk or the database is full
    kTevDB4_ErrReadOnly = 8,       // the catalogue cannot be written
    kTevDB4_ErrBusy = 9,           // another writer holds the catalogue
    kTevDB4_ErrVersion = 10,       // the catalogue was made by a newer version
    kTevDB4_ErrNoData = 11,        // the record has no such value
};

// Interface identifiers.
enum TevDB4IID : std::int32_t {
    IID_ITevDB4FileDBMgr = 1,
    IID_ITevDB4FileDBRecord = 2,
    IID_ITevDB4QueryMgr = 3,
    IID_ITevDB4AlbumDBMgr = 4,
    IID_ITevDB4AlbumDBRecord = 5,
    IID_ITevDB4ImportDBMgr = 6,
    IID_ITevDB4FaceDBMgr = 7,
    IID_ITevDB4IndividualDBRecord = 8,
    IID_ITevDB4GPSLogDBMgr = 9,
    IID_ITevDB4DBUtility = 10,
    IID_ITevDB4FaceDBRecord = 11,
    IID_ITevDB4FileGroupRecord = 12,
};

// Commit kinds passed by the callers; each commits the whole pending transaction.
enum : std::uint32_t {
    kTevDB4CommitFileChanges = 1,
    kTevDB4CommitAll = 2,
    kTevDB4CommitGroupStates = 3,
};

// The base of every interface object.
class ITevDB4Unknown {
public:
    virtual std::uint32_t AddRef() = 0;
    // Gives back one reference; the object is deleted with its last one.
    virtual std::uint32_t Release() = 0;

protected:
    virtual ~ITevDB4Unknown() = default;
};

TevDB4Result TevDB4_CreateInstance(TevDB4IID iid, ITevDB4Unknown** out);

// Typed form: answers kTevDB4_ErrNoInterface when the identifier makes another interface.
template <class I>
TevDB4Result TevDB4_CreateInstance(TevDB4IID iid, I** out)
{
    if (!out)
        return kTevDB4_ErrInvalidArg;
    *out = nullptr;
    ITevDB4Unknown* obj = nullptr;
    const TevDB4Result r = TevDB4_CreateInstance(iid, &obj);
    if (r != kTevDB4_OK)
        return r;
    I* typed = dynamic_cast<I*>(obj);
    if (!typed) {
        obj->Release();
        return kTevDB4_ErrNoInterface;
    }
    *out = typed;
    return kTevDB4_OK;
}

// The reason of the last failed operation on this thread.
const std::string& TevDB4_LastErrorMessage();

// A reference holder for interface objects: releases on destruction.
template <class I>
class TevDB4Ref {
public:
    TevDB4Ref() = default;
    explicit TevDB4Ref(I* adopt) : p_(adopt) {}
    TevDB4Ref(const TevDB4Ref& o) : p_(o.p_) { if (p_) p_->AddRef(); }
    TevDB4Ref(TevDB4Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    TevDB4Ref& operator=(TevDB4Ref o) noexcept { std::swap(p_, o.p_); return *this; }
    ~TevDB4Ref() { if (p_) p_->Release(); }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    I** put() { reset(); return &p_; }
    void reset() { if (p_) p_->Release(); p_ = nullptr; }
    static TevDB4Ref retain(I* p) { if (p) p->AddRef(); return TevDB4Ref(p); }

private:
    I* p_ = nullptr;
};
