// The Output property page: the filter's output format, size, frame rate and header kind,
// applied through IAMStreamConfig::SetFormat on the filter's output pin, by the frame's Apply or
// OK or by the page's own Set button (Wine's property frame never applies its pages). It reaches the filter
// through COM only (IBaseFilter, the output pin's IAMStreamConfig, IXMVLiveProcOutput for the
// exact configured rate), so it shows any filter that answers those.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <cstddef>

#include "convert/format_list.h"
#include "framework/media_type.h"
#include "framework/property_page.h"

// What the page's controls hold, read and checked before anything is applied.
struct OutputPageChoice {
  VideoFormatId format = FMT_None;
  LONG width = 0;
  LONG height = 0;
  LONG rateNum = 0;  // 0/0: the input's rate
  LONG rateDen = 0;
  bool videoInfo2 = false;
};

// Reads the page's texts into a choice: a format of the list, a width and height that are whole
// numbers within the configuration's limits and multiples of the format's alignment, and a
// frame rate that is empty (the input's) or a rate text within the limits. False with the
// message the page shows otherwise (nothing is stored in *pChoice then).
bool ReadOutputPageChoice(VideoFormatId format, const char* width, const char* height, const char* rate,
                          bool videoInfo2, OutputPageChoice* pChoice, char* message, size_t size);

// The page's text for a code SetFormat refused the choice with.
void DescribeOutputRefusal(HRESULT hr, char* message, size_t size);

// The type a choice stands for, as SetFormat takes it.
HRESULT BuildOutputPageType(const OutputPageChoice& choice, CMediaType* pmt);

LVP_BEGIN_COM_CLASSES

class COutputProperties : public CBasePropertyPage {
 public:
  // The creation function of the class factory's template row: the object or null, with
  // E_OUTOFMEMORY in *phr when it cannot be allocated.
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  COutputProperties(LPUNKNOWN pUnk, HRESULT* phr);
  ~COutputProperties() override;

  // The object must be a filter with an output pin "Out" that answers IAMStreamConfig;
  // E_NOINTERFACE otherwise.
  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void ReleaseFilter();
  // What Apply and the page's own Set button do: the typed values through SetFormat.
  HRESULT ApplyChoice();
  void KeepExactRate(const OutputPageChoice& choice);
  // Fills the format list and the values from the filter's present answers.
  void Load();
  void ShowConnection();
  void SetMessage(const char* text);
  void MarkDirty();

  IBaseFilter* m_pFilter = nullptr;
  IAMStreamConfig* m_pStreamConfig = nullptr;
  IPin* m_pOutputPin = nullptr;
  // While the page writes its own controls, their change notifications are not the user's.
  bool m_bLoading = false;
};

LVP_END_COM_CLASSES
