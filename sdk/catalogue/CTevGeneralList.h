// CTevGeneralList: the doubly linked list in which the catalogue hands out records.
//
// Each item holds one record reference for the caller, the next and the
// previous item. The caller releases the records it took and frees the items;
// FreeItems() frees the items only, ReleaseAll() releases every record too.
// The destructor frees the items that are left (it does not release records).
#pragma once

#include <cstddef>

template <class T>
struct CTevGeneralListItem {
    T* record = nullptr;
    CTevGeneralListItem* next = nullptr;
    CTevGeneralListItem* previous = nullptr;
};

template <class T>
class CTevGeneralList {
public:
    using Item = CTevGeneralListItem<T>;

    CTevGeneralList() = default;
    CTevGeneralList(const CTevGeneralList&) = delete;
    CTevGeneralList& operator=(const CTevGeneralList&) = delete;
    CTevGeneralList(CTevGeneralList&& o) noexcept : first_(o.first_), last_(o.last_) { o.first_ = o.last_ = nullptr; }
    ~CTevGeneralList() { FreeItems(); }

    Item* First() const { return first_; }
    Item* Last() const { return last_; }
    bool IsEmpty() const { return first_ == nullptr; }

    // Appends a record after the last item; the list holds the reference the caller passes.
    void AddTail(T* record)
    {
        Item* item = new Item;
        item->record = record;
        item->previous = last_;
        if (last_)
            last_->next = item;
        else
            first_ = item;
        last_ = item;
    }

    std::size_t Count() const
    {
        std::size_t n = 0;
        for (Item* i = first_; i; i = i->next)
            ++n;
        return n;
    }

    void FreeItems()
    {
        Item* i = first_;
        while (i) {
            Item* next = i->next;
            delete i;
            i = next;
        }
        first_ = last_ = nullptr;
    }

    void ReleaseAll()
    {
        for (Item* i = first_; i; i = i->next)
            if (i->record)
                i->record->Release();
        FreeItems();
    }

private:
    Item* first_ = nullptr;
    Item* last_ = nullptr;
};
