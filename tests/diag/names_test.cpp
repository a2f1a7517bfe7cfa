// Result-code names, GUID names and media type descriptions, with the master switch on.
#include <windows.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include "convert/video_format.h"
#include "diag/name_tables.h"
#include "diag/names.h"
#include "diag/trace_options.h"
#include "base/media_guids.h"

namespace {

static_assert((kTraceOptions & TRACE_OPT_ENABLED) != 0, "names need the master switch");

struct ResultCase {
  const char* name;
  DWORD code;
  const char* text;
};

const ResultCase kResultCases[] = {
    {"FirstRow", 0x00000000, "S_OK"},
    {"SecondRow", 0x00000001, "S_FALSE"},
    {"LastRow", 0xFEDCBA98, "E_ABORTED_BY_DOWNSTREAM_FILTER"},
    {"BeforeLastRow", 0xFEDCBA97, "E_ABORTED_BY_THIS_FILTER"},
    {"AboveTable", 0xFFFFFFFF, "0xFFFFFFFF"},
    {"FamilySuccess", 0x00050055,
     "XRMM_S_WRONG_STATE - The change was successful, but will take effect the next time you run the graph"},
    {"OwnFailure", 0x80050061, "XRMM_E_TOO_MANY_CONVERSIONS - Too many color space conversions"},
    {"FamilyFailureWithoutRow", 0x80050044, "0x80050044"},
    {"Win32InHresultForm", 0x80070020, "HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)"},
    {"DescribedRow", 0xC06D007E,
     "VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND) - A module loaded on first use could not be found"},
    {"BetweenRows", 0x80004006, "0x80004006"},
    {"WinsockConnectionReset", 0x80072746, "WSAECONNRESET = The remote host reset the connection"},
    {"WinsockFirst", 0x80072714, "WSAEINTR = An interrupting call cancelled a blocking operation"},
    {"WinsockLast", 0x80072B17, "WSA_QOS_RESERVED_PETYPE = A reserved policy element was found"},
    {"WinsockWithoutRow", 0x80072711, "Unknown Winsock error (10001=0x00002711)"},
    {"WinsockRangeEnd", 0x80072EDF, "Unknown Winsock error (11999=0x00002EDF)"},
    {"RasterResizerArgument", 0x8005F32E, "Ostrel Raster Error (-814)"},
    {"RasterResizerMemory", 0x8005F00D, "Ostrel Raster Error (-13)"},
    {"RasterZero", 0x8005F000, "Ostrel Raster Error (0)"},
    {"RasterRangeEnd", 0x8005FFFF, "Ostrel Raster Error (-4095)"},
};

class ResultCodeNameTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ResultCodeNameTest, GivesItsText) {
  EXPECT_STREQ(GetResultCodeName((HRESULT)GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultCodeNameTest, ::testing::ValuesIn(kResultCases),
                         [](const ::testing::TestParamInfo<ResultCase>& i) { return std::string(i.param.name); });

// Every row is found by the search, and the tables are in strictly ascending order.
TEST(ResultCodeTableTest, EveryRowIsFound) {
  int count = 0;
  const CResultCodeRow* rows = GetResultCodeTable(&count);
  ASSERT_EQ(count, 121);
  for (int i = 0; i < count; i++) {
    SCOPED_TRACE(rows[i].text);
    if (i > 0) {
      EXPECT_LT(rows[i - 1].code, rows[i].code);
    }
    EXPECT_EQ(GetResultCodeName((HRESULT)rows[i].code), rows[i].text);
    // A code just above a row that has no row of its own is not found.
    DWORD next = rows[i].code + 1;
    bool nextHasRow = i + 1 < count && rows[i + 1].code == next;
    // Winsock and raster codes have names of their own.
    bool nextIsSpecial = (next >= 0x80072710 && next <= 0x80072EDF) || (next >= 0x8005F000 && next <= 0x8005FFFF);
    if (!nextHasRow && !nextIsSpecial && i + 1 < count) {
      char expected[16];
      snprintf(expected, sizeof(expected), "0x%08X", (unsigned)next);
      EXPECT_STREQ(GetResultCodeName((HRESULT)next), expected);
    }
  }
  const CWinsockRow* winsock = GetWinsockTable(&count);
  ASSERT_EQ(count, 89);
  EXPECT_EQ(winsock[0].number, 10004);
  EXPECT_EQ(winsock[count - 1].number, 11031);
  for (int i = 0; i < count; i++) {
    SCOPED_TRACE(winsock[i].text);
    if (i > 0) {
      EXPECT_LT(winsock[i - 1].number, winsock[i].number);
    }
    EXPECT_EQ(GetResultCodeName((HRESULT)(0x80070000u | winsock[i].number)), winsock[i].text);
    EXPECT_NE(strstr(winsock[i].text, " = "), nullptr);
  }
}

TEST(ResultCodeNameTest, FallbackTextsKeepTheirOwnBuffers) {
  LPCSTR winsock = GetResultCodeName((HRESULT)0x80072711);
  LPCSTR other = GetResultCodeName((HRESULT)0x80050044);
  EXPECT_STREQ(winsock, "Unknown Winsock error (10001=0x00002711)");
  EXPECT_STREQ(other, "0x80050044");
  GetResultCodeName((HRESULT)0x8005F001);  // the next fallback of the other form
  EXPECT_STREQ(winsock, "Unknown Winsock error (10001=0x00002711)");
  EXPECT_STREQ(other, "Ostrel Raster Error (-1)");
}

// ---- GUID names ------------------------------------------------------------------------------------

TEST(GuidNameTest, NamesOfTypes) {
  EXPECT_STREQ(GetMajorTypeName(MEDIATYPE_Video), "MEDIATYPE_Video");
  EXPECT_STREQ(GetMajorTypeName(MEDIATYPE_Timecode), "MEDIATYPE_Timecode");
  EXPECT_STREQ(GetMajorTypeName(MEDIATYPE_XMRT), "MEDIATYPE_XMRT");
  EXPECT_STREQ(GetMajorTypeName(MEDIATYPE_XRUrlStream), "MEDIATYPE_URL_STREAM");
  EXPECT_STREQ(GetFormatTypeName(FORMAT_MPEG2Audio), "FORMAT_MPEG2Audio");
  EXPECT_STREQ(GetFormatTypeName(FORMAT_XGRYVideoInfo), "FORMAT_XGRYVideoInfo");
  EXPECT_STREQ(GetFormatTypeName(FORMAT_MPEGStreams), "FORMAT_MPEGStreams");
  EXPECT_STREQ(GetMajorTypeName(FORMAT_VideoInfo), "{05589F80-C356-11CE-BF01-00AA0055595A}");
  EXPECT_STREQ(GetGuidText(GUID_NULL), "GUID_NULL");
  EXPECT_STREQ(GetGuidText(MEDIASUBTYPE_UDPStream), "MEDIASUBTYPE_UDPStream");
}

TEST(GuidNameTest, SubtypeNames) {
  EXPECT_STREQ(GetSubtypeName(MEDIASUBTYPE_YUY2), "0x32595559 (YUY2)");
  EXPECT_STREQ(GetSubtypeName(MEDIASUBTYPE_RGB24), "{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
  GUID fourcc = MEDIASUBTYPE_YUY2;
  const char* kBitmapNames[] = {"RGB", "RLE8", "RLE4", "BITFIELDS", "JPEG", "PNG"};
  for (DWORD v = 0; v < 6; v++) {
    fourcc.Data1 = v;
    EXPECT_STREQ(GetSubtypeName(fourcc), kBitmapNames[v]);
  }
  fourcc.Data1 = 0x00003259;  // "Y2" and two zero bytes: the text is padded to four places
  EXPECT_STREQ(GetSubtypeName(fourcc), "0x00003259 (  Y2)");
}

TEST(GuidNameTest, RotatingBuffersLastFourCalls) {
  GUID guid = MEDIASUBTYPE_RGB24;
  LPCSTR texts[4];
  for (int i = 0; i < 4; i++) {
    guid.Data1 = 0x1000 + i;
    texts[i] = GetGuidText(guid);
  }
  EXPECT_STREQ(texts[0], "{00001000-524F-11CE-9F53-0020AF0BA770}");
  EXPECT_STREQ(texts[3], "{00001003-524F-11CE-9F53-0020AF0BA770}");
  guid.Data1 = 0x2000;
  EXPECT_EQ(GetGuidText(guid), texts[0]);  // the fifth call takes the first buffer again
  EXPECT_STREQ(texts[1], "{00001001-524F-11CE-9F53-0020AF0BA770}");
  // Another thread has buffers of its own.
  LPCSTR other = nullptr;
  std::thread([&] { other = GetGuidText(MEDIASUBTYPE_RGB24); }).join();
  EXPECT_NE(other, texts[1]);
  EXPECT_STREQ(texts[1], "{00001001-524F-11CE-9F53-0020AF0BA770}");
}

// ---- media type descriptions -------------------------------------------------------------------------

// A media type whose format block is a heap block of exactly its size, so that reading past
// it is caught by the sanitizers.
class CTestType {
 public:
  CTestType(const GUID& format, size_t bytes) : m_pBlock(bytes != 0 ? new BYTE[bytes]() : nullptr) {
    memset(&m_mt, 0, sizeof(m_mt));
    m_mt.majortype = MEDIATYPE_Video;
    m_mt.subtype = MEDIASUBTYPE_RGB24;
    m_mt.formattype = format;
    m_mt.cbFormat = (ULONG)bytes;
    m_mt.pbFormat = m_pBlock.get();
  }
  template <class T>
  T* Header() {
    return reinterpret_cast<T*>(m_pBlock.get());
  }
  AM_MEDIA_TYPE* operator&() { return &m_mt; }
  AM_MEDIA_TYPE& mt() { return m_mt; }

 private:
  std::unique_ptr<BYTE[]> m_pBlock;
  AM_MEDIA_TYPE m_mt;
};

void FillVideo(BITMAPINFOHEADER* bmi, LONG width, LONG height, WORD bits, DWORD compression, DWORD imageBytes = 0) {
  bmi->biSize = sizeof(BITMAPINFOHEADER);
  bmi->biWidth = width;
  bmi->biHeight = height;
  bmi->biBitCount = bits;
  bmi->biCompression = compression;
  bmi->biSizeImage = imageBytes != 0 ? imageBytes : (DWORD)(width * std::abs(height) * bits / 8);
}

struct DescribeCase {
  const char* name;
  const GUID* format;
  size_t blockBytes;
  void (*fill)(CTestType& type);
  const char* expected;  // a regular expression where the block address is part of the text
};

void Vga(CTestType& t) {
  VIDEOINFOHEADER* vih = t.Header<VIDEOINFOHEADER>();
  FillVideo(&vih->bmiHeader, 640, 480, 24, BI_RGB);
  vih->AvgTimePerFrame = 333333;
}

void Vga2(CTestType& t) {
  VIDEOINFOHEADER2* vih = t.Header<VIDEOINFOHEADER2>();
  FillVideo(&vih->bmiHeader, 720, -576, 16, MAKEFOURCC('Y', 'U', 'Y', '2'));
  vih->AvgTimePerFrame = 400000;
  vih->dwPictAspectRatioX = 16;
  vih->dwPictAspectRatioY = 9;
}

const DescribeCase kDescribeCases[] = {
    {"VideoInfoRgb", &FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), Vga, "Vid RGB  640 x 480 x 24 333333 \\(921600 bytes\\)"},
    {"VideoInfoFullTarget", &FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER),
     [](CTestType& t) {
       Vga(t);
       t.Header<VIDEOINFOHEADER>()->rcTarget = {0, 0, 640, 480};
     },
     "Vid RGB  640 x 480 x 24 333333 \\(921600 bytes\\)"},
    {"VideoInfoTargetMismatch", &FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER),
     [](CTestType& t) {
       Vga(t);
       t.Header<VIDEOINFOHEADER>()->rcTarget = {10, 20, 330, 260};
     },
     "Vid RGB  640 x 480 x 24 333333 \\(921600 bytes\\) rcTarget=\\(10,20,330,260\\)"},
    {"VideoInfoFourCC", &FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER),
     [](CTestType& t) {
       Vga(t);
       t.Header<VIDEOINFOHEADER>()->bmiHeader.biCompression = MAKEFOURCC('N', 'V', '1', '2');
     },
     "Vid NV12 640 x 480 x 24 333333 \\(921600 bytes\\)"},
    {"VideoInfoOddCode", &FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER),
     [](CTestType& t) {
       Vga(t);
       t.Header<VIDEOINFOHEADER>()->bmiHeader.biCompression = 0x00E0FFAB;
     },
     "Vid Comp=0x00E0FFAB 640 x 480 x 24 333333 \\(921600 bytes\\)"},
    {"VideoInfoBitfields", &FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER),
     [](CTestType& t) {
       Vga(t);
       t.Header<VIDEOINFOHEADER>()->bmiHeader.biCompression = BI_BITFIELDS;
     },
     "Vid BITF 640 x 480 x 24 333333 \\(921600 bytes\\)"},
    {"XgryWithBitRange", &FORMAT_VideoInfo, offsetof(XGRYVIDEOINFO, minValue),
     [](CTestType& t) {
       XGRYVIDEOINFO* x = t.Header<XGRYVIDEOINFO>();
       FillVideo(&x->bmiHeader, 64, 32, 16, kXgryFourCC);
       x->lowBit = 2;
       x->highBit = 11;
     },
     "Vid XGRY 64 x 32 x 16 0 \\(4096 bytes\\) lowBit=2, highBit=11"},
    {"XgryWithoutRoomForBitRange", &FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER),
     [](CTestType& t) { FillVideo(&t.Header<VIDEOINFOHEADER>()->bmiHeader, 64, 32, 16, kXgryFourCC); },
     "Vid XGRY 64 x 32 x 16 0 \\(4096 bytes\\)"},
    {"VideoInfoShortBlock", &FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER) - 1, nullptr,
     "Vid cbFormat = 87 pbFormat=0x[0-9A-F]+"},
    {"VideoInfoNoBlock", &FORMAT_VideoInfo, 0, nullptr, "Vid cbFormat = 0 pbFormat=0x0+"},
    {"VideoInfoSizeWithoutBlock", &FORMAT_VideoInfo, 0, [](CTestType& t) { t.mt().cbFormat = 0xFFFFFFFF; },
     "Vid cbFormat = -1 pbFormat=0x0+"},
    {"VideoInfo2", &FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), Vga2, "Vid YUY2 720 x -576 x 16 400000 \\(16:9\\)"},
    {"VideoInfo2TargetMismatch", &FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2),
     [](CTestType& t) {
       Vga2(t);
       t.Header<VIDEOINFOHEADER2>()->rcTarget = {8, 16, 712, 560};
     },
     "Vid YUY2 720 x -576 x 16 400000 \\(16:9\\) rcTarget=\\(8,712 16,560\\)"},
    {"VideoInfo2HeightOfFlippedPicture", &FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2),
     [](CTestType& t) {
       Vga2(t);
       t.Header<VIDEOINFOHEADER2>()->rcTarget = {0, 0, 720, 576};
     },
     "Vid YUY2 720 x -576 x 16 400000 \\(16:9\\)"},
    {"VideoInfo2ShortBlock", &FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2) - 1, nullptr,
     "Vid cbFormat = 111 pbFormat=0x[0-9A-F]+"},
    {"Mpeg2Video", &FORMAT_MPEG2Video, 136,
     [](CTestType& t) {
       Vga2(t);
       t.Header<VIDEOINFOHEADER2>()->rcTarget = {0, 0, 360, 288};
     },
     "MPEG2Vid YUY2 720 x -576 x 16 400000 \\(16:9\\) rcTarget=\\(0,360 0,288\\)"},
    {"Mpeg2VideoShortBlock", &FORMAT_MPEG2Video, 135, Vga2, "Vid cbFormat = 135 pbFormat=0x[0-9A-F]+"},
    {"WaveWithSize", &FORMAT_WaveFormatEx, 18,
     [](CTestType& t) {
       const BYTE wave[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
       memcpy(t.Header<BYTE>(), wave, sizeof(wave));
     },
     "Aud tag=1, chan=2, 44100Hz, 16 bits, 176400 bytes/s, cbSize=0"},
    {"WaveWithoutSize", &FORMAT_WaveFormatEx, 16,
     [](CTestType& t) {
       const BYTE wave[16] = {0x55, 0, 1, 0, 0x80, 0xBB, 0, 0, 0x00, 0x7D, 0, 0, 1, 0, 0, 0};
       memcpy(t.Header<BYTE>(), wave, sizeof(wave));
     },
     "Aud tag=85, chan=1, 48000Hz, 0 bits, 32000 bytes/s"},
    {"WaveShortBlock", &FORMAT_WaveFormatEx, 15, nullptr, ""},
    {"OtherFormat", &FORMAT_None, 0,
     [](CTestType& t) { t.mt().subtype = MEDIASUBTYPE_YUY2; },
     "Type=MEDIATYPE_Video, Subtype=0x32595559 \\(YUY2\\), Format=FORMAT_None"},
    {"AllNull", &GUID_NULL, 0,
     [](CTestType& t) {
       t.mt().majortype = GUID_NULL;
       t.mt().subtype = GUID_NULL;
     },
     "\\(NULL\\)"},
    {"NullFormatOnly", &GUID_NULL, 0, nullptr,
     "Type=MEDIATYPE_Video, Subtype=\\{E436EB7D-524F-11CE-9F53-0020AF0BA770\\}, Format=GUID_NULL"},
};

class DescribeMediaTypeTest : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeMediaTypeTest, Describes) {
  const DescribeCase& c = GetParam();
  CTestType type(*c.format, c.blockBytes);
  if (c.fill != nullptr) c.fill(type);
  std::string text = DescribeMediaType(&type);
  EXPECT_TRUE(std::regex_match(text, std::regex(c.expected))) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, DescribeMediaTypeTest, ::testing::ValuesIn(kDescribeCases),
                         [](const ::testing::TestParamInfo<DescribeCase>& i) { return std::string(i.param.name); });

TEST(DescribeMediaTypeTest, NullTypeAndLongTexts) {
  EXPECT_STREQ(DescribeMediaType(nullptr), "NULL");
  // Numbers at their widest still fit the description buffer.
  CTestType type(FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2));
  VIDEOINFOHEADER2* vih = type.Header<VIDEOINFOHEADER2>();
  FillVideo(&vih->bmiHeader, -2147483647 - 1, -2147483647 - 1, 65535, 0xFFFFFFFF, 0xFFFFFFFF);
  vih->AvgTimePerFrame = INT64_MIN;
  vih->dwPictAspectRatioX = 0x80000000u;
  vih->dwPictAspectRatioY = 0x80000000u;
  vih->rcTarget = {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647};
  std::string text = DescribeMediaType(&type);
  EXPECT_LT(text.size(), 200u);
  EXPECT_EQ(text.find("Vid \xFF\xFF\xFF\xFF -2147483648 x -2147483648 x 65535 -9223372036854775808"), 0u) << text;
}

}  // namespace
