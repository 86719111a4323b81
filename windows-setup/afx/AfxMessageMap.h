// Message maps: a static table per class that routes a window message (or a
// control's notification) to a member function, searched from the most
// derived class to its bases. Each entry carries a small captureless lambda
// that calls the handler with its own signature, so no member-pointer casts
// are needed and a handler of the wrong signature does not compile.
//
//   class CMyDlg : public CDialog { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_BN_CLICKED(IDOK, &CMyDlg::OnInstall)
//   END_MESSAGE_MAP()
#pragma once

#include "AfxWin32.h"

class CCmdTarget;
class CDC;
class CWnd;

// The message being dispatched; a handler's result goes to `result`.
struct AfxMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
};

using AfxHandler = void (*)(CCmdTarget *target, AfxMessage &message);

struct AFX_MSGMAP_ENTRY {
    UINT message; // 0 ends the table
    UINT code;    // notification code (WM_COMMAND, WM_NOTIFY)
    UINT id;      // control id (WM_COMMAND, WM_NOTIFY)
    AfxHandler handler;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP *(*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY *lpEntries;
};

// Stands for every WM_CTLCOLOR* message in a map; the handler gets the kind
// (CTLCOLOR_STATIC, ...) as its third argument.
constexpr UINT AFX_WM_CTLCOLOR = 0x0019;

#define afx_msg

#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const AFX_MSGMAP *GetThisMessageMap();                                                            \
                                                                                                             \
public:                                                                                                      \
    const AFX_MSGMAP *GetMessageMap() const override;                                                        \
                                                                                                             \
private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const AFX_MSGMAP *theClass::GetMessageMap() const                                                        \
    {                                                                                                        \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const AFX_MSGMAP *theClass::GetThisMessageMap()                                                          \
    {                                                                                                        \
        using ThisClass [[maybe_unused]] = theClass;                                                         \
        using TheBaseClass = baseClass;                                                                      \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                                                    \
    {                                                                                                        \
        0, 0, 0, nullptr                                                                                     \
    }                                                                                                        \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};                               \
    return &map;                                                                                             \
    }

#define AFX_CALL_VOID(memberFxn)                                                                             \
    [](CCmdTarget *target, AfxMessage &) {                                                                   \
        const auto handler = static_cast<void (ThisClass::*)()>(memberFxn);                                  \
        (static_cast<ThisClass *>(target)->*handler)();                                                      \
    }

// A WM_COMMAND from control `id` with notification `code`.
#define ON_CONTROL(code, id, memberFxn)                                                                      \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), AFX_CALL_VOID(memberFxn)},
#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)

// void OnX(NMHDR *header, LRESULT *result)
#define ON_NOTIFY(code, id, memberFxn)                                                                       \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id),                                              \
     [](CCmdTarget *target, AfxMessage &message) {                                                           \
         const auto handler = static_cast<void (ThisClass::*)(NMHDR *, LRESULT *)>(memberFxn);               \
         (static_cast<ThisClass *>(target)->*handler)(reinterpret_cast<NMHDR *>(message.lParam),             \
                                                      &message.result);                                      \
     }},

// LRESULT OnX(WPARAM, LPARAM)
#define ON_MESSAGE(msg, memberFxn)                                                                           \
    {static_cast<UINT>(msg), 0, 0, [](CCmdTarget *target, AfxMessage &message) {                             \
         const auto handler = static_cast<LRESULT (ThisClass::*)(WPARAM, LPARAM)>(memberFxn);                \
         message.result = (static_cast<ThisClass *>(target)->*handler)(message.wParam, message.lParam);      \
     }},

#define ON_WM_PAINT()                                                                                        \
    {WM_PAINT, 0, 0, [](CCmdTarget *target, AfxMessage &) { static_cast<ThisClass *>(target)->OnPaint(); }},

// HCURSOR OnQueryDragIcon()
#define ON_WM_QUERYDRAGICON()                                                                                \
    {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget *target, AfxMessage &message) {                                   \
         message.result = reinterpret_cast<LRESULT>(static_cast<ThisClass *>(target)->OnQueryDragIcon());    \
     }},

// HBRUSH OnCtlColor(CDC *dc, CWnd *control, UINT kind)
#define ON_WM_CTLCOLOR()                                                                                     \
    {AFX_WM_CTLCOLOR, 0, 0, [](CCmdTarget *target, AfxMessage &message) {                                    \
         CDC dc(reinterpret_cast<HDC>(message.wParam));                                                      \
         CWnd *control = CWnd::FromHandle(reinterpret_cast<HWND>(message.lParam));                           \
         message.result = reinterpret_cast<LRESULT>(static_cast<ThisClass *>(target)->OnCtlColor(            \
             &dc, control, message.message - WM_CTLCOLORMSGBOX));                                            \
     }},

// Run-time class information: a class's name and its base, for classes that
// declare it (DECLARE_DYNAMIC in the class, IMPLEMENT_DYNAMIC beside it);
// others answer with their nearest base that has it.
struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    const CRuntimeClass *m_pBaseClass;

    // TRUE for this class and every class derived from `base`.
    BOOL IsDerivedFrom(const CRuntimeClass *base) const;
};

#define RUNTIME_CLASS(theClass) (&theClass::class##theClass)

#define DECLARE_DYNAMIC(theClass)                                                                            \
public:                                                                                                      \
    static const CRuntimeClass class##theClass;                                                              \
    const CRuntimeClass *GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(theClass, baseClass)                                                               \
    const CRuntimeClass theClass::class##theClass = {#theClass, static_cast<int>(sizeof(theClass)),          \
                                                     RUNTIME_CLASS(baseClass)};                              \
    const CRuntimeClass *theClass::GetRuntimeClass() const                                                   \
    {                                                                                                        \
        return RUNTIME_CLASS(theClass);                                                                      \
    }

// The root of every message map; also owns the wait cursor.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    static const CRuntimeClass classCCmdTarget;
    virtual const CRuntimeClass *GetRuntimeClass() const { return &classCCmdTarget; }
    BOOL IsKindOf(const CRuntimeClass *wanted) const { return GetRuntimeClass()->IsDerivedFrom(wanted); }
    virtual const AFX_MSGMAP *GetMessageMap() const { return GetThisMessageMap(); }

    // Finds the first entry for the message along the class chain and calls
    // it. Returns false when no entry matches.
    bool DispatchToMap(AfxMessage &message);

    // The hourglass while a long step runs on the dialog thread; nests.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

protected:
    static const AFX_MSGMAP *GetThisMessageMap();
};

// Shows the wait cursor for its lifetime.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor &) = delete;
    CWaitCursor &operator=(const CWaitCursor &) = delete;
    void Restore();
};

// True while any wait cursor is active (dialogs keep it up on WM_SETCURSOR).
bool AfxWaitCursorActive();
