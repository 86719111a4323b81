/*
 * Thin wrappers that drive Win32 combo box, list box, list view and tab controls by sending them
 * messages. The list box can also carry text as item data. It copies each such text to the heap
 * and records the pointer in ownedTexts_. It frees that copy when the entry leaves by
 * DeleteString, ResetContent, a WM_DELETEITEM routed through OnChildNotify to DeleteItem, or the
 * wrapper's destruction. Pointers that are not in the set are never freed or read as text.
 */
#include "AfxControls.h"

#include <cstring>
#include <vector>

void CComboBox::GetLBText(int index, CString &text) const
{
    // A negative length means the index was rejected, so the text is emptied rather than filled
    // from a failed call; the buffer gets length + 1 chars because the control also writes the
    // terminator that ReleaseBuffer measures.
    const int length = GetLBTextLen(index);
    if (length < 0) {
        text.Empty();
        return;
    }
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(text.GetBuffer(length + 1)));
    text.ReleaseBuffer();
}

void CListBox::GetText(int index, CString &text) const
{
    const int length = GetTextLen(index);
    if (length < 0) {
        text.Empty();
        return;
    }
    SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.GetBuffer(length + 1)));
    text.ReleaseBuffer();
}

CListBox::~CListBox()
{
    for (char *text : ownedTexts_)
        delete[] text;
}

int CListBox::DeleteString(int index)
{
    // The item data must be read before the entry is deleted, because afterwards the index names
    // another entry or none; with no window, 0 is used, which is never in ownedTexts_.
    const DWORD_PTR data = m_hWnd ? GetItemData(index) : 0;
    const int remaining = static_cast<int>(SendMessage(LB_DELETESTRING, static_cast<WPARAM>(index)));
    // The same text may already have been freed through WM_DELETEITEM, in which case the lookup in
    // FreeOwnedText finds nothing and this call does nothing.
    if (remaining != LB_ERR)
        FreeOwnedText(data);
    return remaining;
}

void CListBox::ResetContent()
{
    // All item data is gathered first, since after LB_RESETCONTENT no index can be read any more.
    const int count = GetCount();
    std::vector<DWORD_PTR> data;
    for (int index = 0; index < count; ++index)
        data.push_back(GetItemData(index));
    SendMessage(LB_RESETCONTENT);
    for (DWORD_PTR entry : data)
        FreeOwnedText(entry);
}

int CListBox::SetItemDataText(int index, LPCSTR text)
{
    // The index is checked before allocating, so a bad index such as 7 in a three-entry list
    // returns LB_ERR without a leak.
    if (index < 0 || index >= GetCount())
        return LB_ERR;
    const size_t length = lstrlenA(text);
    // length + 1 bytes so the copy includes the terminator.
    char *copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    // The old data is freed only after the new pointer is stored, so a failed SetItemData leaves
    // the entry and its old text untouched.
    const DWORD_PTR previous = GetItemData(index);
    if (SetItemData(index, reinterpret_cast<DWORD_PTR>(copy)) == LB_ERR) {
        delete[] copy;
        return LB_ERR;
    }
    ownedTexts_.insert(copy);
    FreeOwnedText(previous);
    return 0;
}

CString CListBox::GetItemDataText(int index) const
{
    // Only a text of its own is read: other item data may be anything.
    auto found = ownedTexts_.find(reinterpret_cast<char *>(GetItemData(index)));
    return found == ownedTexts_.end() ? CString() : CString(*found);
}

void CListBox::DeleteItem(LPDELETEITEMSTRUCT item)
{
    FreeOwnedText(item->itemData);
}

bool CListBox::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT *result)
{
    if (message != WM_DELETEITEM)
        return false;
    // Returning true with TRUE in *result marks the notification as handled here.
    DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
    *result = TRUE;
    return true;
}

// Only texts this object made are freed, each once, whichever way the entry
// went.
void CListBox::FreeOwnedText(DWORD_PTR data)
{
    auto found = ownedTexts_.find(reinterpret_cast<char *>(data));
    if (found == ownedTexts_.end())
        return;
    delete[] * found;
    ownedTexts_.erase(found);
}

int CListCtrl::InsertItem(int index, LPCSTR text, int image)
{
    // Zero-initialised so every field the mask does not name is zero.
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<LPSTR>(text);
    item.iImage = image;
    return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask)
{
    // LVM_SETITEMSTATE reads only state and stateMask; which bits change is chosen by mask.
    LVITEMA item{};
    item.state = state;
    item.stateMask = mask;
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

int CTabCtrl::InsertItem(int index, LPCSTR text)
{
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(text);
    return static_cast<int>(
        SendMessage(TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}
