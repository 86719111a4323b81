// GDI objects that are created again, list-box entries with their own data,
// and run-time class information.
#include "afx/Afx.h"
#include "afx_test_resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Creating again into a held object replaces the handle: the call succeeds,
// the new handle is held and the old one is gone (the lamps are loaded again
// at every opening of the status dialog).
TEST(GdiObject, CreatingAgainReplacesTheHandle)
{
    struct Row {
        const char *what;
        std::function<BOOL(CGdiObject &)> create;
        DWORD type;
    };
    const Row rows[] = {
        {"LoadBitmap", [](CGdiObject &o) { return static_cast<CBitmap &>(o).LoadBitmap(IDB_TEST_BITMAP); },
         OBJ_BITMAP},
        {"CreatePointFont",
         [](CGdiObject &o) { return static_cast<CFont &>(o).CreatePointFont(100, "Verdana"); }, OBJ_FONT},
        {"CreateSolidBrush",
         [](CGdiObject &o) { return static_cast<CBrush &>(o).CreateSolidBrush(RGB(255, 0, 0)); }, OBJ_BRUSH},
    };
    for (const Row &row : rows) {
        CBitmap bitmap;
        CFont font;
        CBrush brush;
        CGdiObject &object = row.type == OBJ_BITMAP ? static_cast<CGdiObject &>(bitmap)
                             : row.type == OBJ_FONT ? static_cast<CGdiObject &>(font)
                                                    : static_cast<CGdiObject &>(brush);
        ASSERT_TRUE(row.create(object)) << row.what;
        HGDIOBJ first = object.GetSafeHandle();
        EXPECT_EQ(GetObjectType(first), row.type) << row.what;
        EXPECT_TRUE(row.create(object)) << row.what << ": second time";
        HGDIOBJ second = object.GetSafeHandle();
        EXPECT_NE(second, first) << row.what;
        EXPECT_EQ(GetObjectType(second), row.type) << row.what;
        EXPECT_EQ(GetObjectType(first), 0u) << row.what << ": the old handle is deleted";
    }
}

TEST(GdiObject, FailedLoadKeepsWhatIsHeld)
{
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(IDB_TEST_BITMAP));
    HGDIOBJ held = bitmap.GetSafeHandle();
    EXPECT_FALSE(bitmap.LoadBitmap(9999));
    EXPECT_EQ(bitmap.GetSafeHandle(), held);
    EXPECT_EQ(GetObjectType(held), static_cast<DWORD>(OBJ_BITMAP));
}

// Records which entries' data was handed back for freeing.
class RecordingListBox : public CListBox {
public:
    std::vector<std::string> deleted;
    void DeleteItem(LPDELETEITEMSTRUCT item) override
    {
        deleted.push_back(item->itemData ? reinterpret_cast<const char *>(item->itemData) : "");
        CListBox::DeleteItem(item);
    }
};

class ListDialog : public CDialog {
public:
    ListDialog() : CDialog(IDD_TEST_DIALOG) {}
    RecordingListBox m_list;

protected:
    void DoDataExchange(CDataExchange *exchange) override { DDX_Control(exchange, IDC_TEST_LIST, m_list); }
};

// Entries inserted at given positions keep that order in a sorted list box,
// and each carries its own copy of a port name.
TEST(ListBox, InsertedEntriesKeepTheirPositionAndTheirOwnText)
{
    ListDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_TEST_DIALOG));
    const char *ports[] = {"LPT1:", "COM1:", "FILE:"};
    for (int i = 0; i < 3; ++i) {
        // The entry keeps its own copy of a text that goes away.
        std::string port = ports[i];
        EXPECT_EQ(dialog.m_list.InsertString(i, (port + " (Local Port)").c_str()), i);
        EXPECT_EQ(dialog.m_list.SetItemDataText(i, port.c_str()), 0);
    }
    CString text;
    dialog.m_list.GetText(0, text);
    EXPECT_EQ(text, "LPT1: (Local Port)") << "not sorted";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog.m_list.GetItemDataText(i), ports[i]);
    EXPECT_EQ(dialog.m_list.SetItemDataText(7, "none"), LB_ERR);

    static char foreign[] = "not its own";
    dialog.m_list.SetItemDataPtr(2, foreign);
    EXPECT_EQ(dialog.m_list.GetItemDataText(2), "") << "foreign data is not read as text";
}

// Every way of deleting an entry hands its data back once: the wrapper, a
// message sent by anybody, and clearing the list.
TEST(ListBox, DeletedEntriesGiveBackTheirText)
{
    ListDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_TEST_DIALOG));
    CListBox &list = dialog.m_list;
    for (const char *port : {"COM1:", "COM2:", "LPT1:", "LPT2:", "FILE:"}) {
        const int index = list.InsertString(-1, port);
        list.SetItemDataText(index, port);
    }
    list.DeleteString(1);
    SendMessageA(list.m_hWnd, LB_DELETESTRING, 0, 0);
    EXPECT_EQ(dialog.m_list.deleted, (std::vector<std::string>{"COM2:", "COM1:"}));
    EXPECT_EQ(list.GetItemDataText(0), "LPT1:") << "the others keep theirs";
    list.ResetContent();
    std::vector<std::string> cleared(dialog.m_list.deleted.begin() + 2, dialog.m_list.deleted.end());
    std::sort(cleared.begin(), cleared.end());
    EXPECT_EQ(cleared, (std::vector<std::string>{"FILE:", "LPT1:", "LPT2:"}));
    EXPECT_EQ(list.GetCount(), 0);
}

class TypedDialog : public CDialog {
    DECLARE_DYNAMIC(TypedDialog)
};

IMPLEMENT_DYNAMIC(TypedDialog, CDialog)

TEST(RuntimeClass, NamesTheClassAndKnowsItsBases)
{
    TypedDialog dialog;
    const CWnd &asWindow = dialog;
    EXPECT_STREQ(asWindow.GetRuntimeClass()->m_lpszClassName, "TypedDialog");
    EXPECT_TRUE(asWindow.IsKindOf(RUNTIME_CLASS(TypedDialog)));
    EXPECT_TRUE(asWindow.IsKindOf(RUNTIME_CLASS(CDialog)));
    EXPECT_TRUE(asWindow.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(asWindow.IsKindOf(RUNTIME_CLASS(CDialogEx)));
    CWnd window;
    EXPECT_FALSE(window.IsKindOf(RUNTIME_CLASS(CDialog)));
    CListBox list;
    EXPECT_STREQ(list.GetRuntimeClass()->m_lpszClassName, "CWnd") << "nearest base with the information";
}

} // namespace
