// COutputQueue: delivers samples and stream notifications (end of stream, new segment, end of
// flush) to a downstream input pin, in the order they were given, from a worker thread of its
// own (or directly, in direct mode). Only BeginFlush overtakes: it goes down at once.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/com_base.h"

#ifndef DEFAULTCACHE
#define DEFAULTCACHE 10
#endif

class COutputQueue {
 public:
  // pInputPin is the connected downstream pin. bAuto: a worker thread exactly when the pin's
  // ReceiveCanBlock says S_OK; otherwise bQueue decides. Batches of up to lBatchSize samples go
  // down together; with bBatchExact a batch waits until it is full (see SendAnyway). lListSize
  // is the number of entries room is kept for, so a steady stream allocates nothing. The worker
  // runs at the process's normal priority whatever dwPriority says. bFlushingOpt: a flush is
  // passed downstream only when something was delivered since the last one.
  // Failures (no IMemInputPin, no thread) come back through phr.
  COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto = TRUE, BOOL bQueue = TRUE, LONG lBatchSize = 1,
               BOOL bBatchExact = FALSE, LONG lListSize = DEFAULTCACHE, DWORD dwPriority = 0,
               bool bFlushingOpt = false);
  // Ends the worker thread (after a delivery in progress) and releases what is still queued.
  ~COutputQueue();
  COutputQueue(const COutputQueue&) = delete;
  COutputQueue& operator=(const COutputQueue&) = delete;

  // Takes over the caller's reference to each sample. S_OK when queued (or delivered in direct
  // mode); S_FALSE while flushing; a failure that downstream returned for an earlier sample,
  // kept until EndFlush or Reset. Refused samples are released at once.
  HRESULT Receive(IMediaSample* pSample);
  HRESULT ReceiveMultiple(IMediaSample** ppSamples, LONG nSamples, LONG* nSamplesProcessed);
  void EndOfStream();
  void NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
  // At once: discards everything queued and calls BeginFlush downstream.
  void BeginFlush();
  // Hands EndFlush to the worker behind a delivery in progress, waits until it has gone down,
  // and takes samples again.
  void EndFlush();
  // Delivers a partial batch now.
  void SendAnyway();
  // Forgets a kept failure.
  void Reset();
  // Nothing queued and nothing being delivered.
  BOOL IsIdle();
  BOOL IsQueued() const { return m_bQueue; }

 private:
  enum class Kind { kSample, kEndOfStream, kNewSegment, kEndFlush };
  struct Entry {
    Kind kind;
    IMediaSample* pSample;
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    double dRate;
  };

  // A ring of entries that grows only when full.
  // FALSE without memory to grow.
  BOOL Push(const Entry& entry);
  Entry Pop();
  size_t QueuedCount() const { return m_nCount; }
  const Entry& Front() const { return m_Ring[m_nHead]; }
  LONG QueuedSamplesAtFront() const;
  BOOL ReadyLocked() const;
  void TakeAllLocked(std::vector<Entry>* pOut);
  static void ReleaseEntries(std::vector<Entry>* pEntries);
  HRESULT DeliverSamples(IMediaSample** ppSamples, LONG n);
  void ThreadProc();

  IPin* m_pPin = nullptr;
  IMemInputPin* m_pInputPin = nullptr;
  BOOL m_bQueue;
  const LONG m_lBatchSize;
  const BOOL m_bBatchExact;
  const bool m_bFlushingOpt;

  std::mutex m_mutex;
  std::condition_variable m_cvWork;
  std::condition_variable m_cvIdle;
  std::vector<Entry> m_Ring;
  size_t m_nHead = 0;
  size_t m_nCount = 0;
  std::vector<IMediaSample*> m_Batch;  // the worker's batch, kept to avoid allocating
  HRESULT m_hr = S_OK;
  BOOL m_bFlushing = FALSE;
  BOOL m_bTerminate = FALSE;
  BOOL m_bSendAnyway = FALSE;
  BOOL m_bDelivering = FALSE;
  BOOL m_bDeliveredSinceFlush = FALSE;
  size_t m_nEndFlushesDone = 0;
  std::thread m_Thread;
};
