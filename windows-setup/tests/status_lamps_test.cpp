// The status lamps dialog: the poll's reading of receives, the decoding of
// replies into lamps on the real dialog, and (tests named StatusLampsLive,
// run by status_lamps_live.sh inside the network rig) the poll against the
// printer simulator. The dialog runs modally in this process while a test
// thread drives it like a user.
#include "PrinterStatusDialog.h"
#include "SetupState.h"
#include "WindowDriver.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace windowdriver;

namespace {

constexpr const char *statusCaption = "Check Printer Status";
constexpr int lampIds[] = {IDC_LAMP_OFFLINE,      IDC_LAMP_COVER_OPEN,       IDC_LAMP_CUTTER_ERROR,
                           IDC_LAMP_NEAR_END,     IDC_LAMP_AUTO_RECOVERABLE, IDC_LAMP_PAPER_END,
                           IDC_LAMP_DRAWER_OPEN,  IDC_LAMP_FEED_BUTTON,      IDC_LAMP_BUSY,
                           IDC_LAMP_UNRECOVERABLE};

class TestApp : public CWinApp {};
TestApp testApp;

std::vector<std::uint8_t> bitmapBits(HBITMAP bitmap)
{
    BITMAP info{};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info))
        return {};
    std::vector<std::uint8_t> bits(static_cast<size_t>(info.bmWidthBytes) * info.bmHeight);
    GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data());
    return bits;
}

// One letter per lamp in the order of the conditions (1055 ... 1063, 1036):
// G green, R red, . grey, ? anything else. A lamp still showing the bitmap
// the control loaded from the template is told by its pixels.
std::string lamps(HWND dialog)
{
    std::string text;
    for (int id : lampIds) {
        const auto shown =
            reinterpret_cast<HBITMAP>(SendDlgItemMessageA(dialog, id, STM_GETIMAGE, IMAGE_BITMAP, 0));
        if (shown == g_lampGreen)
            text += 'G';
        else if (shown == g_lampRed)
            text += 'R';
        else if (shown == g_lampGrey || bitmapBits(shown) == bitmapBits(g_lampGrey))
            text += '.';
        else
            text += '?';
    }
    return text;
}

// Runs a status dialog for `ip` modally with `script` driving it from a test
// thread; whatever the script leaves open is closed afterwards.
void runStatusDialog(const CString &ip, const std::function<void(HWND, PrinterStatusDialog &)> &script)
{
    PrinterStatusDialog dialog(nullptr, ip);
    std::thread driver([&] {
        HWND window = waitForDialog(statusCaption, {}, GetCurrentProcessId());
        if (!window) {
            ADD_FAILURE() << "status dialog did not open";
            return;
        }
        script(window, dialog);
        if (IsWindowVisible(window)) {
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
            EXPECT_TRUE(waitUntilGone(window, 10000));
        }
    });
    dialog.DoModal();
    driver.join();
}

StatusBytes bytes(int b0, int b1, int b2, int b3)
{
    return {static_cast<std::int8_t>(b0), static_cast<std::int8_t>(b1), static_cast<std::int8_t>(b2),
            static_cast<std::int8_t>(b3)};
}

} // namespace

TEST(StatusPoll, FailedReceivesShowTheErrorPanelOncePerRun)
{
    std::uint8_t buffer[statusReceiveSize] = {0x14, 0x00, 0x00, 0x0F};
    bool showNextFailure = true;
    // Three failures in a row, a reply, then a failure again.
    const int received[] = {0, -1, 0, 4, -1};
    const bool shown[] = {true, false, false, true, true};
    for (size_t i = 0; i < std::size(received); ++i) {
        const auto status = statusAfterReceive(received[i], buffer, showNextFailure);
        EXPECT_EQ(status.has_value(), shown[i]) << "receive " << i;
        if (status && received[i] <= 0) {
            EXPECT_EQ(*status, bytes(-1, -1, -1, -1));
        }
    }
}

TEST(StatusPoll, ShortReplyKeepsTheLaterBytesOfAnEarlierOne)
{
    std::uint8_t buffer[statusReceiveSize] = {};
    bool showNextFailure = true;
    EXPECT_EQ(*statusAfterReceive(1, buffer, showNextFailure), bytes(0, 0, 0, 0));
    const std::uint8_t reply[] = {0x5C, 0x00, 0x0C, 0x0F};
    std::copy(std::begin(reply), std::end(reply), buffer);
    EXPECT_EQ(*statusAfterReceive(4, buffer, showNextFailure), bytes(0x5C, 0, 0x0C, 0x0F));
    buffer[0] = 0x3C;
    EXPECT_EQ(*statusAfterReceive(1, buffer, showNextFailure), bytes(0x3C, 0, 0x0C, 0x0F));
}

TEST(StatusPoll, BytesSurviveTheWindowMessage)
{
    for (const StatusBytes &status :
         {bytes(-1, -1, -1, -1), bytes(0x14, 0, 0x0C, 0x0F), bytes(0x80, 0x7F, 1, 0)})
        EXPECT_EQ(unpackStatusBytes(packStatusBytes(status)), status);
}

TEST(StatusLamps, OpensGreyWithTheRedVerdanaHeading)
{
    runStatusDialog("203.0.113.10", [](HWND window, PrinterStatusDialog &) {
        EXPECT_EQ(lamps(window), "..........");
        EXPECT_EQ(windowText(GetDlgItem(window, IDC_AUTO_STATUS)), "Auto Status Start");
        EXPECT_EQ(g_autoStatus, 0);
        HWND heading = GetDlgItem(window, IDC_STATUS_HEADING);
        LOGFONTA font{};
        GetObjectA(reinterpret_cast<HFONT>(SendMessageA(heading, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_STREQ(font.lfFaceName, "Verdana");
        HDC dc = GetDC(heading);
        SendMessageA(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(heading));
        EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
        EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
        ReleaseDC(heading, dc);
    });
    EXPECT_EQ(g_lampGreen.GetSafeHandle(), nullptr) << "bitmaps released with the dialog";
    EXPECT_EQ(g_statusDlg, nullptr);
}

// Replies given to ShowStatus in turn, from a panel of all green or all grey.
struct DecodingCase {
    const char *name;
    bool startGreen;
    std::vector<StatusBytes> replies;
    const char *lamps; // 1055 ... 1063, 1036
};

TEST(StatusLamps, RepliesTurnLamps)
{
    const DecodingCase cases[] = {
        {"no condition", false, {bytes(0x14, 0, 0, 0x0F)}, "GGGGGGGGGG"},
        {"paper end", false, {bytes(0x14, 0, 0x0C, 0x0F)}, ".G...R.GG."},
        {"cover open", false, {bytes(0x3C, 0, 0, 0x0F)}, ".R...G...."},
        {"cover open keeps feed and busy",
         true,
         {bytes(0x5C, 0, 0, 0x0F), bytes(0x3C, 0, 0, 0x0F)},
         "GRGGGGGRRG"},
        {"drawer open", false, {bytes(0x10, 0, 0, 0x0F)}, ".....GR..."},
        {"drawer closed again", false, {bytes(0x10, 0, 0, 0x0F), bytes(0x14, 0, 0, 0x0F)}, "GGGGGGGGGG"},
        {"drawer stays red with paper end",
         true,
         {bytes(0x10, 0, 0, 0x0F), bytes(0x14, 0, 0x0C, 0x0F)},
         "GGGGGRRGGG"},
        {"feed button and busy", false, {bytes(0x5C, 0, 0, 0x0F)}, ".....G.RR."},
        {"failure code", true, {bytes(-1, -1, -1, -1)}, "R........."},
    };
    runStatusDialog("203.0.113.10", [&](HWND window, PrinterStatusDialog &dialog) {
        for (const DecodingCase &c : cases) {
            dialog.SetAllLamps(c.startGreen);
            for (const StatusBytes &reply : c.replies)
                dialog.ShowStatus(reply[0], reply[1], reply[2], reply[3]);
            EXPECT_EQ(lamps(window), c.lamps) << c.name;
        }
        dialog.SetAllLamps(FALSE);
        EXPECT_EQ(lamps(window), "..........");
    });
}

// ---- Against the printer simulator (see status_lamps_live.sh) -------------

struct LiveCase {
    const char *ip;
    const char *script; // the simulated printer's status replies, for the reader
    const char *lamps;
};

// A worker that starts while the slot holds another worker's socket (one that
// came late, after its stop gave up) leaves that socket in place and ends
// with its own closed. The address is no address, so nothing is sent.
TEST(StatusLamps, AWorkerFindingTheSlotTakenLeavesItAlone)
{
    WSADATA winsock;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &winsock), 0);
    const SOCKET newer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(newer, INVALID_SOCKET);
    runStatusDialog("", [&](HWND window, PrinterStatusDialog &) {
        const PublishedSocket published = PublishWorkerSocket(g_statusSocket, newer);
        ASSERT_TRUE(published);
        sendClick(window, IDC_AUTO_STATUS);
        ASSERT_NE(g_statusThread, nullptr);
        EXPECT_EQ(WaitForSingleObject(g_statusThread->m_hThread, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_EQ(g_statusSocket.Socket(), newer) << "the socket in the slot stays";
        int type = 0;
        int length = sizeof type;
        EXPECT_EQ(getsockopt(newer, SOL_SOCKET, SO_TYPE, reinterpret_cast<char *>(&type), &length), 0)
            << "and stays open";
        ReleaseWorkerSocket(g_statusSocket, published);
    });
}

TEST(StatusLampsLive, PollShowsTheRepliesOfThePrinter)
{
    const LiveCase cases[] = {
        {"203.0.113.10", "1400000F", "GGGGGGGGGG"},
        {"203.0.113.11", "FFFFFFFF,14000C0F", "RG...R.GG."},
        {"203.0.113.12", "5C00000F,3C00000F", "GRGGGGGRRG"},
        {"203.0.113.13", "1000000F", "GGGGGGRGGG"},
        {"203.0.113.14", "5C00000F", "GGGGGGGRRG"},
        {"203.0.113.15", "FFFFFFFF", "R........."},
        {"203.0.113.16", "1400000F, closes after 3 answers", "R........."},
    };
    for (const LiveCase &c : cases) {
        runStatusDialog(c.ip, [&](HWND window, PrinterStatusDialog &) {
            postClick(window, IDC_AUTO_STATUS);
            EXPECT_TRUE(waitUntil([&] { return lamps(window) == c.lamps; }, 10000))
                << c.ip << " (" << c.script << "): " << lamps(window);
            EXPECT_EQ(windowText(GetDlgItem(window, IDC_AUTO_STATUS)), "Auto Status Stop");
            EXPECT_EQ(g_autoStatus, 1);
        });
        EXPECT_EQ(g_statusThread, nullptr) << c.ip;
        EXPECT_EQ(g_statusSocket.Socket(), INVALID_SOCKET) << c.ip;
    }
}

// Once the printer has closed the connection every receive fails at once;
// the worker pauses between tries instead of spinning a core.
TEST(StatusLampsLive, ReceivesAgainstAClosedConnectionArePaced)
{
    constexpr DWORD watchedMs = 2000;
    constexpr DWORD pauseMs = 200;
    runStatusDialog("203.0.113.16", [&](HWND window, PrinterStatusDialog &) {
        postClick(window, IDC_AUTO_STATUS);
        ASSERT_TRUE(waitUntil([&] { return lamps(window) == "R........."; }, 10000)) << lamps(window);
        const unsigned long before = StatusReceiveAttempts();
        const DWORD start = GetTickCount();
        Sleep(watchedMs);
        const unsigned long attempts = StatusReceiveAttempts() - before;
        const DWORD elapsed = GetTickCount() - start;
        std::printf("%lu receive attempts in %lu ms against the closed connection\n", attempts,
                    static_cast<unsigned long>(elapsed));
        EXPECT_GE(attempts, 2u) << "the worker goes on trying";
        EXPECT_LE(attempts, elapsed / pauseMs + 2) << "one try per pause at most";
    });
    EXPECT_EQ(g_statusThread, nullptr);
}

TEST(StatusLampsLive, SwitchedOffPrinterShowsOfflineAndTheWorkerEnds)
{
    runStatusDialog("203.0.113.17", [](HWND window, PrinterStatusDialog &) {
        postClick(window, IDC_AUTO_STATUS);
        EXPECT_TRUE(waitUntil([&] { return lamps(window) == "R........."; }, 10000)) << lamps(window);
        EXPECT_TRUE(waitUntil(
            [] {
                return g_statusThread && WaitForSingleObject(g_statusThread->m_hThread, 0) == WAIT_OBJECT_0;
            },
            10000));
        DWORD exitCode = 0;
        GetExitCodeThread(g_statusThread->m_hThread, &exitCode);
        EXPECT_EQ(exitCode, static_cast<DWORD>(-1));
        EXPECT_EQ(windowText(GetDlgItem(window, IDC_AUTO_STATUS)), "Auto Status Stop");
        // The second press stops the poll: grey, and ready to start again.
        sendClick(window, IDC_AUTO_STATUS);
        EXPECT_EQ(lamps(window), "..........");
        EXPECT_EQ(windowText(GetDlgItem(window, IDC_AUTO_STATUS)), "Auto Status Start");
        EXPECT_EQ(g_statusThread, nullptr);
    });
}

// The printer at .18 answers, the one at .19 takes queries but never answers:
// closing the dialog ends the worker wherever it waits, and its connection.
TEST(StatusLampsLive, ClosingWhilePollingEndsTheWorker)
{
    for (const char *ip : {"203.0.113.18", "203.0.113.19"}) {
        HANDLE worker = nullptr;
        runStatusDialog(ip, [&](HWND window, PrinterStatusDialog &) {
            postClick(window, IDC_AUTO_STATUS);
            EXPECT_TRUE(waitUntil([&] { return lamps(window) == "GGGGGGGGGG"; }, 10000)) << ip;
            ASSERT_NE(g_statusThread, nullptr);
            DuplicateHandle(GetCurrentProcess(), g_statusThread->m_hThread, GetCurrentProcess(), &worker, 0,
                            FALSE, DUPLICATE_SAME_ACCESS);
            Sleep(300);
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
            EXPECT_TRUE(waitUntilGone(window, 10000));
        });
        ASSERT_NE(worker, nullptr);
        EXPECT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0) << ip << ": the worker still runs";
        CloseHandle(worker);
        EXPECT_EQ(g_statusThread, nullptr);
        EXPECT_EQ(g_statusSocket.Socket(), INVALID_SOCKET);
    }
}

// Nobody has 203.0.113.99: the dialog closes while the connect is pending.
TEST(StatusLampsLive, ClosingWhileConnectingEndsTheWorker)
{
    HANDLE worker = nullptr;
    DWORD closedAfterMs = 0;
    runStatusDialog("203.0.113.99", [&](HWND window, PrinterStatusDialog &) {
        sendClick(window, IDC_AUTO_STATUS);
        ASSERT_NE(g_statusThread, nullptr);
        DuplicateHandle(GetCurrentProcess(), g_statusThread->m_hThread, GetCurrentProcess(), &worker, 0,
                        FALSE, DUPLICATE_SAME_ACCESS);
        Sleep(300);
        EXPECT_EQ(lamps(window), "..........");
        const DWORD start = GetTickCount();
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(waitUntilGone(window, 10000));
        closedAfterMs = GetTickCount() - start;
    });
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0) << "the worker still runs";
    CloseHandle(worker);
    EXPECT_EQ(g_statusThread, nullptr);
    std::printf("closed %lu ms after Cancel\n", static_cast<unsigned long>(closedAfterMs));
}

// Stop and start again: a fresh worker with a fresh connection, and no answer
// of the old one paints over the grey.
TEST(StatusLampsLive, StopTurnsGreyAndStartConnectsAgain)
{
    runStatusDialog("203.0.113.13", [](HWND window, PrinterStatusDialog &) {
        for (int round = 0; round < 3; ++round) {
            sendClick(window, IDC_AUTO_STATUS);
            EXPECT_TRUE(waitUntil([&] { return lamps(window) == "GGGGGGRGGG"; }, 10000)) << lamps(window);
            sendClick(window, IDC_AUTO_STATUS);
            EXPECT_EQ(lamps(window), "..........");
            Sleep(200);
            EXPECT_EQ(lamps(window), "..........");
        }
    });
}

int main(int argc, char **argv)
{
    InitCommonControls();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
