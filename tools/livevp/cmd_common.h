// What the plan, convert and demo commands share: argument parsing, media types built the way
// the filter's neighbours build them, and the raw-file frame layout.
#pragma once
#include <windows.h>

#include <cstdio>

#include <string>

#include "convert/video_format.h"
#include "framework/media_type.h"
#include "tools/livevp/file_io.h"
#include "tools/livevp/y4m.h"

// Prints "livevp: <message>" on standard error; returns the exit code for a failed command.
int CommandError(const char* format, ...);

// A format by its name, any case ("yuy2", "I420"); FMT_None when unknown.
VideoFormatId ParseFormatName(const char* text);
// "640x480" and "16:9" (each number 1 to 65536).
bool ParseSize(const char* text, LONG* pWidth, LONG* pHeight);
bool ParseRatio(const char* text, LONG* pX, LONG* pY);
// A count of decimal digits only ("0", "25"), at most 2^31 - 1.
bool ParseCount(const char* text, long* pCount);

// One side of a conversion as the command line describes it. Aspect 0:0 means square pixels.
struct VideoSide {
  VideoFormatId format = FMT_None;
  LONG width = 0, height = 0;
  LONG aspectX = 0, aspectY = 0;
  bool bottomUp = false;  // RGB and palette formats only
  bool videoInfo2 = false;  // described with a VIDEOINFOHEADER2 even at square pixels
};

// RGB and palette formats, whose rows are bottom-up for a positive height.
bool HasBottomUpRows(VideoFormatId id);

// Options of the form "--name value": the value of argv[*pIndex] when it is --name, with
// *pIndex moved onto it; null (and an error printed when the value is missing) otherwise.
const char* OptionValue(int argc, char** argv, int* pIndex, const char* name);

// Parses --<role>-size, --<role>-aspect and --<role>-bottom-up at argv[*pIndex] into side;
// false when the argument is none of them, *pError set when it is one but malformed.
bool ParseSideOption(int argc, char** argv, int* pIndex, const char* role, VideoSide* side, bool* pError);

// A media type for the side: VIDEOINFOHEADER at square pixels, VIDEOINFOHEADER2 otherwise; RGB
// rows top-down unless bottomUp. Fails with a message when the size does not suit the format
// (not whole pixel groups, or a frame too large for 32-bit sizes), or bottom-up rows are asked
// of a format whose rows are always top-down.
bool BuildSideType(const VideoSide& side, const char* role, CMediaType* pType);

// Checks that a pair of types can be converted, as the filter's transform check does, and says
// why not when it cannot: no conversion path, or a chain that cannot be built at these sizes.
bool CheckConvertible(const CMediaType& in, const CMediaType& out, const char* inText, const char* outText);

// "I420 640x480 (4:3)".
void DescribeSide(const VideoSide& side, char* text, size_t size);

// How a frame lies in a raw file: packed rows of rowBytes each (the media type's stride apart
// in a sample), or for planar formats one tight block copied as it is.
struct RawFrameLayout {
  bool planar;
  LONG rowBytes;
  LONG rows;
  LONG sampleStride;
  LONG frameBytes;
};
RawFrameLayout GetRawFrameLayout(VideoFormatId format, const VideoFrameGeometry& geometry);
// The file's rows are the sample's, stride for stride: a frame is read and written in place.
inline bool IsSampleLayout(const RawFrameLayout& layout) { return layout.planar || layout.rowBytes == layout.sampleStride; }
// Copies a frame from a raw file's layout into a sample (toSample) or back.
void CopyFrame(const RawFrameLayout& layout, const BYTE* from, BYTE* to, bool toSample);

// YUV4MPEG2 carries 4:2:0 as I420's planes and gray as plain luma.
bool IsY4mFormat(VideoFormatId id);
bool IsGrayFormat(VideoFormatId id);
// Takes an input side's format and size from its YUV4MPEG2 header; false with the message
// printed when the arguments ask for a format the stream does not hold or another size.
bool TakeY4mInput(const Y4mHeader& header, VideoSide* in);
// The output's YUV4MPEG2 header: the input's rate, interlacing and chroma siting carried
// through from a YUV4MPEG2 input, the pixel aspect of the output picture, and a colour tag that
// says what the frames hold.
Y4mHeader OutputY4mHeader(const VideoSide& side, bool y4mIn, const Y4mHeader& in);

// After an error: outputs without a complete frame (frames == 0) are removed, or else closed
// with the frames they hold; the message says which. outputs[0] is the video, outputs[1] (may
// be null) its times. Returns the exit code.
int FailKeepingFrames(const std::string& message, long frames, COutputStream* video, COutputStream* times);

// Text of a result code for messages.
const char* ResultText(HRESULT hr);
