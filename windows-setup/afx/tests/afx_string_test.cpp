/*
 * Checks the CString behaviour the setup code relies on: printf-style formatting and appending,
 * substrings that clamp out-of-range counts, searching and in-place edits, case-sensitive and
 * case-insensitive comparison, and a writable buffer handed to a Win32 call.
 */
#include "afx/Afx.h"

#include <gtest/gtest.h>

TEST(CString, FormatAndAppend)
{
    CString text;
    text.Format("%s failed w/err 0x%08lx", "Open", 5ul);
    EXPECT_EQ(text, "Open failed w/err 0x00000005");
    text.AppendFormat(" (%d)", 42);
    EXPECT_EQ(text, "Open failed w/err 0x00000005 (42)");
    // A 5000-character argument shows that Format is not bound to a small fixed buffer; the whole
    // text must come back.
    text.Format("%s", std::string(5000, 'x').c_str());
    EXPECT_EQ(text.GetLength(), 5000);
}

TEST(CString, PiecesClampToTheText)
{
    const CString text = "COM3:";
    struct Row {
        CString piece;
        const char *expected;
    };
    // Counts past the end give the rest of the text, while a negative count or a start past the
    // end gives an empty piece, e.g. Mid(9) of the five characters "COM3:" is empty.
    const Row rows[] = {
        {text.Left(3), "COM"},    {text.Left(99), "COM3:"}, {text.Left(-1), ""},   {text.Right(1), ":"},
        {text.Right(9), "COM3:"}, {text.Mid(3), "3:"},      {text.Mid(3, 1), "3"}, {text.Mid(9), ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.piece, row.expected);
}

TEST(CString, SearchAndEdit)
{
    CString path = "C:\\Driver\\Setup.exe";
    // Offsets are zero-based: in "C:\Driver\Setup.exe" the second backslash sits at 9 and 'S' at
    // 10.
    EXPECT_EQ(path.ReverseFind('\\'), 9);
    EXPECT_EQ(path.Find("Setup"), 10);
    EXPECT_EQ(path.Find('x', 0), 17);
    EXPECT_EQ(path.Find("missing"), -1);
    EXPECT_EQ(path.Find('\\', 3), 9);

    CString mac = "00 11 22 33 44 55";
    EXPECT_EQ(mac.Remove(' '), 5);
    EXPECT_EQ(mac, "001122334455");
    CString types = "usb.usb";
    EXPECT_EQ(types.Replace("usb", "USB"), 2);
    EXPECT_EQ(types, "USB.USB");
    EXPECT_EQ(CString("vid_1cbe&pid_0002").MakeUpper(), "VID_1CBE&PID_0002");
    EXPECT_EQ(CString("  name \t").Trim(), "name");
}

TEST(CString, Comparisons)
{
    EXPECT_EQ(CString("tcpip").CompareNoCase("TCPIP"), 0);
    EXPECT_NE(CString("tcpip").Compare("TCPIP"), 0);
    EXPECT_TRUE(CString("COM") == "COM");
    EXPECT_TRUE("COM" != CString("LPT"));
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_EQ(CString("COM") + "3" + ':', "COM3:");
}

TEST(CString, BufferForWin32Calls)
{
    CString text;
    // GetBuffer(MAX_PATH) gives room for the Win32 call to write into; ReleaseBuffer must come
    // before the text is used again, so that the length is taken from the written terminator, here
    // 10.
    char *buffer = text.GetBuffer(MAX_PATH);
    lstrcpyA(buffer, "C:\\Windows");
    text.ReleaseBuffer();
    EXPECT_EQ(text, "C:\\Windows");
    EXPECT_EQ(text.GetLength(), 10);
    EXPECT_STREQ(static_cast<LPCSTR>(text), "C:\\Windows");
}
