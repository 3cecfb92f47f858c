// The walking iterator over a row store's positions.
#include "OrderedDictionaryEntry.h"

#include "OrderedDictionary.h"

namespace vornic {

bool OrderedDictionaryEntry::MoveNext() {
    // With no rows this compares -1 with -1, so the cursor stays put.
    if (cursor_ < parent_->Count() - 1) {
        ++cursor_;
        return true;
    }
    return false;
}

uint64_t OrderedDictionaryEntry::Key() const { return parent_->Key(cursor_); }

const TupleRef& OrderedDictionaryEntry::IntrinsicValue() const { return parent_->Value(cursor_); }

void OrderedDictionaryEntry::Remove() {
    parent_->Remove(cursor_);
    // Reached only when the store's Remove did not throw, so a failed removal leaves the cursor
    // alone.
    --cursor_;
}

}  // namespace vornic
