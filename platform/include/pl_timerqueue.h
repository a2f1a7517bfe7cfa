// Timer queues of the native layer. Each queue runs its callbacks on one thread of its own, in
// due order; a callback never overlaps itself.
#pragma once
#include "pl_handle.h"

typedef BYTE BOOLEAN;
typedef VOID (CALLBACK* WAITORTIMERCALLBACK)(PVOID parameter, BOOLEAN timerOrWaitFired);

#define WT_EXECUTEDEFAULT 0x00000000
#define WT_EXECUTEINTIMERTHREAD 0x00000020
#define WT_EXECUTEONLYONCE 0x00000008
#define WT_EXECUTELONGFUNCTION 0x00000010

extern "C" {

HANDLE CreateTimerQueue(void);
// queue null: the process's default queue.
BOOL CreateTimerQueueTimer(PHANDLE timer, HANDLE queue, WAITORTIMERCALLBACK callback, PVOID parameter, DWORD dueTime,
                           DWORD period, ULONG flags);
// completionEvent INVALID_HANDLE_VALUE: wait for a running callback (unless called from it);
// null: do not wait, and fail with ERROR_IO_PENDING when a callback is running (the timer is
// deleted all the same). Other events are not supported.
BOOL DeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE completionEvent);
// Deletes every timer of the queue and the queue. Its thread is joined unless the call comes
// from a callback of this queue, so no callback runs after the call returns.
BOOL DeleteTimerQueueEx(HANDLE queue, HANDLE completionEvent);
BOOL DeleteTimerQueue(HANDLE queue);

}  // extern "C"
