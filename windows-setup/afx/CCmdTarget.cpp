/*
 * Finds message-map handlers and keeps a process-wide wait-cursor count. findEntry reduces a
 * message to a message, code and id triple, then searches the object's map and each base map in
 * turn; DispatchToMap calls the first match on the target object. Begin and End calls nest: the
 * outermost Begin saves the cursor that was showing, and the matching last End puts it back.
 * CWaitCursor pairs the two across its lifetime using a throwaway CCmdTarget, because the count
 * lives at file level and not in any object.
 */
#include "AfxMessageMap.h"

#include <atomic>

namespace {

std::atomic<int> waitCursorCount{0};
HCURSOR cursorBeforeWait = nullptr;

const AFX_MSGMAP_ENTRY *findEntry(const AFX_MSGMAP *map, const AfxMessage &message)
{
    // WM_COMMAND takes the code and id from wParam's high and low words, and WM_NOTIFY from the
    // NMHDR that lParam points to; every other message matches only entries with code and id zero.
    UINT wanted = message.message;
    UINT code = 0;
    UINT id = 0;
    if (wanted == WM_COMMAND) {
        code = HIWORD(message.wParam);
        id = LOWORD(message.wParam);
    } else if (wanted == WM_NOTIFY) {
        const auto *header = reinterpret_cast<const NMHDR *>(message.lParam);
        code = header->code;
        id = static_cast<UINT>(header->idFrom);
    } else if (wanted >= WM_CTLCOLORMSGBOX && wanted <= WM_CTLCOLORSTATIC) {
        wanted = AFX_WM_CTLCOLOR;
    }
    // The derived map is searched before its bases, so a derived entry hides a base entry with the
    // same triple; each entry table ends at an entry whose message is 0.
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY *entry = map->lpEntries; entry->message != 0; ++entry) {
            if (entry->message == wanted && entry->code == code && entry->id == id)
                return entry;
        }
    }
    return nullptr;
}

} // namespace

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass *base) const
{
    for (const CRuntimeClass *type = this; type; type = type->m_pBaseClass) {
        if (type == base)
            return TRUE;
    }
    return FALSE;
}

const CRuntimeClass CCmdTarget::classCCmdTarget = {"CCmdTarget", static_cast<int>(sizeof(CCmdTarget)),
                                                   nullptr};

const AFX_MSGMAP *CCmdTarget::GetThisMessageMap()
{
    // Only the terminator and no base map, so every chain walk ends here.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

bool CCmdTarget::DispatchToMap(AfxMessage &message)
{
    const AFX_MSGMAP_ENTRY *entry = findEntry(GetMessageMap(), message);
    if (!entry)
        return false;
    entry->handler(this, message);
    return true;
}

void CCmdTarget::BeginWaitCursor()
{
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514))); // IDC_WAIT
    // Every call shows the wait cursor, but only the call that moves the count from 0 to 1 saves
    // the previous cursor.
    if (waitCursorCount++ == 0)
        cursorBeforeWait = previous;
}

void CCmdTarget::EndWaitCursor()
{
    // An unmatched End at count zero does nothing, so the count never goes negative.
    if (waitCursorCount.load() == 0)
        return;
    if (--waitCursorCount == 0)
        SetCursor(cursorBeforeWait ? cursorBeforeWait
                                   : LoadCursorA(nullptr, MAKEINTRESOURCEA(32512))); // IDC_ARROW
}

void CCmdTarget::RestoreWaitCursor()
{
    // Shows the wait cursor again after something else has changed it; does nothing when no wait
    // is active.
    if (waitCursorCount.load() > 0)
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
}

bool AfxWaitCursorActive()
{
    return waitCursorCount.load() > 0;
}

CWaitCursor::CWaitCursor()
{
    CCmdTarget().BeginWaitCursor();
}

CWaitCursor::~CWaitCursor()
{
    CCmdTarget().EndWaitCursor();
}

void CWaitCursor::Restore()
{
    CCmdTarget().RestoreWaitCursor();
}
