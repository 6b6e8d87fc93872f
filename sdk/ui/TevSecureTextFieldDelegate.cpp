/*
 * Mirrors a secure field's text in protected_ by acting as the field's delegate. Each change or
 * end of editing refreshes the copy before the notice goes on, so the outer delegate already reads
 * the new text.
 */
#include "sdk/ui/TevSecureTextFieldDelegate.h"

#include <cstring>

TevSecureTextFieldDelegate::~TevSecureTextFieldDelegate()
{
    if (field_ && field_->delegate() == this)
        field_->setDelegate(nullptr);
    wipe();
}

void TevSecureTextFieldDelegate::wipe()
{
    // explicit_bzero is used because a plain memset just before clear could be optimised away.
    if (!protected_.empty())
        ::explicit_bzero(protected_.data(), protected_.size());
    protected_.clear();
}

void TevSecureTextFieldDelegate::setTextField(std::shared_ptr<pf::SecureTextField> field)
{
    // Detaches only if this object is still the delegate, so one set later by others stays.
    if (field_ && field_->delegate() == this)
        field_->setDelegate(nullptr);
    field_ = std::move(field);
    if (!field_)
        return;
    field_->setDelegate(this);
    wipe();
    protected_ = field_->stringValue();
}

void TevSecureTextFieldDelegate::setProtectedString(const std::string& s)
{
    // Wiping comes first because assigning a longer text may free the old buffer uncleared.
    wipe();
    protected_ = s;
    if (field_)
        field_->setStringValue(s);
}

void TevSecureTextFieldDelegate::controlTextDidBeginEditing(pf::TextField& f)
{
    if (delegate_)
        delegate_->controlTextDidBeginEditing(f);
}

void TevSecureTextFieldDelegate::controlTextDidChange(pf::TextField& f)
{
    wipe();
    protected_ = f.stringValue();
    if (delegate_)
        delegate_->controlTextDidChange(f);
}

void TevSecureTextFieldDelegate::controlTextDidEndEditing(pf::TextField& f, int movement)
{
    wipe();
    protected_ = f.stringValue();
    if (delegate_)
        delegate_->controlTextDidEndEditing(f, movement);
}
