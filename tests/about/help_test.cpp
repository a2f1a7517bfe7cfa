// Help page names, the About link and the help lookup's order over folders and files made here.
#include <windows.h>
#include <htmlhelp.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "about/about_texts.h"
#include "about/help.h"
#include "tests/about/recorder.h"

namespace {

using namespace XRCommon;
using lvp_test::BoxCall;
using lvp_test::ShellCall;

const char kFilterName[] = "Ostrel Video Live Processor";

struct NameCase {
  const char* label;
  const char* name;
  BOOL transform;
  const char* local;
  const char* online;
  const char* campaign;
};

const NameCase kNames[] = {
    {"ThisFilter", kFilterName, FALSE, "OstrelVideoLiveProcessor", "Ostrel-Video-Live-Processor",
     "Ostrel-Video-Live-Processor"},
    {"TransformCollapsesMF", "Ostrel MF Video Encoder", TRUE, "OstrelVideoEncoder", "Ostrel-Video-Encoder",
     "Ostrel-MF-Video-Encoder"},
    {"FilterKeepsMF", "Ostrel MF Video Encoder", FALSE, "OstrelMFVideoEncoder", "Ostrel-MF-Video-Encoder",
     "Ostrel-MF-Video-Encoder"},
    {"TwoMFRuns", "A MF MF B", TRUE, "AB", "A-B", "A-MF-MF-B"},
    {"Punctuation", "Ostrel Audio Mixer (x64) [beta] v2.1/a", FALSE, "OstrelAudioMixerx64[beta]v2.1a",
     "Ostrel-Audio-Mixer-x64-(beta)-v2-1a", "Ostrel-Audio-Mixer"},
    {"RemovedCharacters", "a\\b/c:d*e?f\"g<h>i|j-k", FALSE, "abcdefghijk", "abcdefghijk", "a\\b-c:d*e?f\"g<h>i|j-k"},
    {"Brackets", "Ostrel [HD] Capture/Source v1.2", FALSE, "Ostrel[HD]CaptureSourcev1.2",
     "Ostrel-(HD)-CaptureSource-v1-2", "Ostrel-(HD)-Capture-Source-v1-2"},
};

class PageNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PageNameTest, LocalOnlineAndCampaignNames) {
  const NameCase& c = GetParam();
  char out[kHelpTextMax];
  ASSERT_TRUE(LocalHelpPageName(c.name, c.transform, out, kHelpTextMax));
  EXPECT_STREQ(out, c.local);
  ASSERT_TRUE(OnlineHelpPageName(c.name, c.transform, out, kHelpTextMax));
  EXPECT_STREQ(out, c.online);
  LinkCampaignName(c.name, out, kCampaignMax);
  EXPECT_STREQ(out, c.campaign);
}

INSTANTIATE_TEST_SUITE_P(Names, PageNameTest, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(LinkTest, AddressCarriesTheCampaignNameTwice) {
  char address[kHelpTextMax];
  BuildLinkAddress(kFilterName, address, kHelpTextMax);
  EXPECT_STREQ(address, XR_PRODUCT_SITE_ROOT
               "?utm_source=XMSDK&utm_medium=about_dialog&utm_campaign=Ostrel-Video-Live-Processor"
               "&SrcOrigin=Ostrel-Video-Live-Processor");
}

TEST(LinkTest, LongNamesAreCutToTheirBuffers) {
  std::string name(300, 'x');
  char campaign[kCampaignMax];
  LinkCampaignName(name.c_str(), campaign, kCampaignMax);
  EXPECT_EQ(std::string(campaign), std::string(kCampaignMax - 1, 'x'));
  char address[kHelpTextMax];
  BuildLinkAddress(name.c_str(), address, kHelpTextMax);
  EXPECT_EQ(strlen(address), (size_t)kHelpTextMax - 1);
  char local[8];
  EXPECT_FALSE(LocalHelpPageName(kFilterName, FALSE, local, sizeof local));
  EXPECT_STREQ(local, "");
}

// A folder tree of this test process's own under c:\, removed afterwards.
class HelpLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each case meets the control as a module's first call does, whatever ran before it.
    ForgetHtmlHelpControlForTesting();
    lvp_test::StartRecording();
    root_ = "c:\\lvp-about-" + std::to_string(GetCurrentProcessId());
    MakeFolder(root_);
    DeleteHelpKey();
  }

  void TearDown() override {
    ForgetHtmlHelpControlForTesting();
    DeleteHelpKey();
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      if (it->second)
        RemoveDirectoryA(it->first.c_str());
      else
        DeleteFileA(it->first.c_str());
    }
  }

  void MakeFolder(const std::string& path) {
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << path;
    made_.push_back({path, true});
  }

  void MakeFile(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written;
    WriteFile(h, "<html></html>", 13, &written, nullptr);
    CloseHandle(h);
    made_.push_back({path, false});
  }

  // root\<name> with a Filters folder in it; returns the folder without a trailing backslash.
  std::string HelpFolder(const std::string& name) {
    std::string folder = root_ + "\\" + name;
    MakeFolder(folder);
    MakeFolder(folder + "\\Filters");
    return folder;
  }

  void SetHelpPath(const std::string& value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ostrel\\DShow\\Help", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Path", 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(key);
  }

  void DeleteHelpKey() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ostrel\\DShow\\Help"); }

  // The online page is not there: every later ShellExecute is a local page.
  void OnlineFails() { lvp_test::SetShellExecuteResult(SE_ERR_NOASSOC); }

  std::string OnlineAddress() const {
    return XR_ONLINE_HELP_ROOT "v23/multimedia/filters/Ostrel-Video-Live-Processor.html";
  }

  std::string ModuleFolder() const {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
  }

  std::string root_;
  std::vector<std::pair<std::string, bool>> made_;  // path, is a folder
};

TEST_F(HelpLookupTest, OnlinePageFirstWithoutTheRegistry) {
  EXPECT_EQ(ShowFilterHelp(kFilterName, FALSE), kHelpShown);
  std::vector<ShellCall> calls = lvp_test::ShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hwnd, nullptr);
  EXPECT_EQ(calls[0].verb, "open");
  EXPECT_EQ(calls[0].file, OnlineAddress());
  EXPECT_EQ(calls[0].show, SW_SHOW);
  EXPECT_TRUE(lvp_test::MessageBoxes().empty());
}

TEST_F(HelpLookupTest, TransformFiltersHaveTheirOwnOnlineFolder) {
  EXPECT_EQ(ShowFilterHelp("Ostrel MF Video Encoder", TRUE), kHelpShown);
  ASSERT_EQ(lvp_test::ShellCalls().size(), 1u);
  EXPECT_EQ(lvp_test::ShellCalls()[0].file,
            XR_ONLINE_HELP_ROOT "v23/multimedia/transforms/Ostrel-Video-Encoder.html");
}

TEST_F(HelpLookupTest, NoHelpPathListFailsWithoutAMessage) {
  OnlineFails();
  EXPECT_EQ(ShowFilterHelp(kFilterName, FALSE), kHelpNoPathList);
  EXPECT_EQ(lvp_test::ShellCalls().size(), 1u);
  EXPECT_TRUE(lvp_test::MessageBoxes().empty());
}

TEST_F(HelpLookupTest, TwoFoldersWithTrailingSemicolonsGetBackslashes) {
  std::string a = HelpFolder("A"), b = HelpFolder("B");
  MakeFile(b + "\\Filters\\OstrelVideoLiveProcessor_UI.htm");
  SetHelpPath(a + ";" + b + ";");
  OnlineFails();
  EXPECT_EQ(ShowFilterHelp(kFilterName, FALSE), kHelpShown);
  std::vector<ShellCall> calls = lvp_test::ShellCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].verb, "open");
  EXPECT_EQ(calls[1].file, b + "\\Filters\\OstrelVideoLiveProcessor_UI.htm");
  EXPECT_EQ(calls[1].show, SW_SHOW);
  EXPECT_TRUE(lvp_test::MessageBoxes().empty());
}

TEST_F(HelpLookupTest, FoldersEndingInABackslashKeepOne) {
  std::string a = HelpFolder("A");
  MakeFile(a + "\\Filters\\OstrelVideoLiveProcessor.htm");
  SetHelpPath(a + "\\;");
  OnlineFails();
  EXPECT_EQ(ShowFilterHelp(kFilterName, FALSE), kHelpShown);
  ASSERT_EQ(lvp_test::ShellCalls().size(), 2u);
  EXPECT_EQ(lvp_test::ShellCalls()[1].file, a + "\\Filters\\OstrelVideoLiveProcessor.htm");
}

TEST_F(HelpLookupTest, PagePrecedesTheUIPageInAFolder) {
  std::string a = HelpFolder("A");
  MakeFile(a + "\\Filters\\OstrelVideoLiveProcessor_UI.htm");
  MakeFile(a + "\\Filters\\OstrelVideoLiveProcessor.htm");
  SetHelpPath(a);
  OnlineFails();
  EXPECT_EQ(ShowFilterHelp(kFilterName, FALSE), kHelpShown);
  ASSERT_EQ(lvp_test::ShellCalls().size(), 2u);
  EXPECT_EQ(lvp_test::ShellCalls()[1].file, a + "\\Filters\\OstrelVideoLiveProcessor.htm");
}

TEST_F(HelpLookupTest, HelpFilePrecedesThePagesAndGoesThroughHtmlHelp) {
  lvp_test::HtmlHelpRecorderRegistration recorder;
  std::string a = HelpFolder("A");
  MakeFile(a + "\\Filters\\OstrelVideoLiveProcessor.htm");
  MakeFile(a + "\\xrfilters.chm");
  SetHelpPath(a + ";");
  OnlineFails();
  EXPECT_EQ(ShowFilterHelp(kFilterName, FALSE), kHelpShown);
  EXPECT_EQ(lvp_test::ShellCalls().size(), 1u);
  std::vector<lvp_test::HelpCall> help = lvp_test::HtmlHelpCalls();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].caller, GetDesktopWindow());
  EXPECT_EQ(help[0].file, a + "\\xrfilters.chm::/Filters/OstrelVideoLiveProcessor.htm");
  EXPECT_EQ(help[0].command, (UINT)HH_DISPLAY_TOPIC);
}

TEST_F(HelpLookupTest, RegisteredControlPathsAreExpanded) {
  lvp_test::HtmlHelpRecorderRegistration recorder(true);
  std::string a = HelpFolder("A");
  MakeFile(a + "\\xrfilters.chm");
  SetHelpPath(a);
  OnlineFails();
  EXPECT_EQ(ShowFilterHelp(kFilterName, FALSE), kHelpShown);
  EXPECT_EQ(lvp_test::HtmlHelpCalls().size(), 1u);
}

TEST_F(HelpLookupTest, AControlWithoutTheEntryPointShowsNothingButTheHelpFileCounts) {
  lvp_test::HtmlHelpRecorderRegistration empty{lvp_test::HtmlHelpRecorderRegistration::WithoutEntryPoint()};
  std::string a = HelpFolder("A");
  MakeFile(a + "\\xrfilters.chm");
  MakeFile(a + "\\Filters\\OstrelVideoLiveProcessor.htm");
  SetHelpPath(a);
  OnlineFails();
  EXPECT_EQ(ShowFilterHelp(kFilterName, FALSE), kHelpShown);
  EXPECT_EQ(lvp_test::ShellCalls().size(), 1u);  // the page beside the help file is not opened
  EXPECT_EQ(CallHtmlHelp(nullptr, "x.chm", HH_DISPLAY_TOPIC, 0), nullptr);
}

#ifndef _WIN32
// Natively no HTML Help control is installed unless one is registered; under Wine its own
// hhctrl.ocx answers the second try, so this runs natively only.
TEST_F(HelpLookupTest, AControlThatCannotBeLoadedIsNotTriedAgain) {
  std::string a = HelpFolder("A");
  MakeFile(a + "\\xrfilters.chm");
  SetHelpPath(a);
  OnlineFails();
  // Without a control the help file still counts as shown.
  EXPECT_EQ(ShowFilterHelp(kFilterName, FALSE), kHelpShown);
  EXPECT_EQ(CallHtmlHelp(nullptr, "x.chm", HH_DISPLAY_TOPIC, 0), nullptr);
  lvp_test::HtmlHelpRecorderRegistration recorder;
  EXPECT_EQ(ShowFilterHelp(kFilterName, FALSE), kHelpShown);
  EXPECT_TRUE(lvp_test::HtmlHelpCalls().empty());
  EXPECT_EQ(lvp_test::ShellCalls().size(), 2u);  // the two online tries, nothing else
}
#endif

TEST_F(HelpLookupTest, TransformsHaveAHelpFileOfTheirOwn) {
  lvp_test::HtmlHelpRecorderRegistration recorder;
  std::string a = HelpFolder("A");
  MakeFile(a + "\\xrfilters.chm");
  MakeFile(a + "\\XrTransforms.chm");
  SetHelpPath(a);
  OnlineFails();
  EXPECT_EQ(ShowFilterHelp("Ostrel MF Video Encoder", TRUE), kHelpShown);
  std::vector<lvp_test::HelpCall> help = lvp_test::HtmlHelpCalls();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].file, a + "\\XrTransforms.chm::/Filters/OstrelVideoEncoder.htm");
}

TEST_F(HelpLookupTest, EarlierFolderWinsOverALaterHelpFile) {
  lvp_test::HtmlHelpRecorderRegistration recorder;
  std::string a = HelpFolder("A"), b = HelpFolder("B");
  MakeFile(a + "\\Filters\\OstrelVideoLiveProcessor_UI.htm");
  MakeFile(b + "\\xrfilters.chm");
  SetHelpPath(a + ";" + b);
  OnlineFails();
  EXPECT_EQ(ShowFilterHelp(kFilterName, FALSE), kHelpShown);
  ASSERT_EQ(lvp_test::ShellCalls().size(), 2u);
  EXPECT_EQ(lvp_test::ShellCalls()[1].file, a + "\\Filters\\OstrelVideoLiveProcessor_UI.htm");
  EXPECT_TRUE(lvp_test::HtmlHelpCalls().empty());
}

TEST_F(HelpLookupTest, ModuleFolderAfterTheListedFolders) {
  std::string a = HelpFolder("A");
  SetHelpPath(a + ";");
  std::string module = ModuleFolder();
  MakeFolder(module + "Filters");
  MakeFile(module + "Filters\\OstrelVideoLiveProcessor_UI.htm");
  OnlineFails();
  EXPECT_EQ(ShowFilterHelp(kFilterName, FALSE), kHelpShown);
  ASSERT_EQ(lvp_test::ShellCalls().size(), 2u);
  EXPECT_EQ(lvp_test::ShellCalls()[1].file, module + "Filters\\OstrelVideoLiveProcessor_UI.htm");
}

TEST_F(HelpLookupTest, NothingFoundShowsTheMissingFiles) {
  SetHelpPath(HelpFolder("A") + ";" + HelpFolder("B") + ";");
  OnlineFails();
  EXPECT_EQ(ShowFilterHelp(kFilterName, FALSE), kHelpNotFound);
  EXPECT_EQ(lvp_test::ShellCalls().size(), 1u);
  std::vector<BoxCall> boxes = lvp_test::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].caption, kFilterName);
  EXPECT_EQ(boxes[0].type, (UINT)MB_OK);
  EXPECT_EQ(boxes[0].text,
            "The following help files were not found in the help path(s): \n\n"
            "- ...\\Filters\\OstrelVideoLiveProcessor.htm\n"
            "- ...\\Filters\\OstrelVideoLiveProcessor_UI.htm\n"
            "- ...\\xrfilters.chm\n");
}

TEST_F(HelpLookupTest, OverlongNamesAreRefused) {
  std::string name(kHelpTextMax + 1, 'n');
  EXPECT_EQ(ShowFilterHelp(name.c_str(), FALSE), kHelpNameTooLong);
  EXPECT_TRUE(lvp_test::ShellCalls().empty());
  EXPECT_TRUE(lvp_test::MessageBoxes().empty());
}

}  // namespace
