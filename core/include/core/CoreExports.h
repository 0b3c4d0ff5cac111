#pragma once
// The exports of libcore.so that bot and Ostrelle import by name, with C linkage.
//
// Ownership across the library boundary:
// - Every text (char*) and every list (CoreStringList*) an export returns is a new allocation that becomes the
//   caller's. Texts are UTF-8, NUL-terminated. Release a text with CoreFreeText and a list with CoreFreeList.
//   Both are allocated with the C library's malloc, the one allocator every module of the process shares, so a
//   caller that has changed a list (replaced or removed items with malloc/free) may still release it.
// - Every call returns a new, independent list; the library keeps no reference to it.
// - Only GetFileSize can fail: it returns 0 on success and an errno value on failure, with the size or a
//   message text (the caller's, release with CoreFreeText) in its out parameters.
// C++ callers use core/Core.h, which wraps these into std::string, std::vector and an exception.

#include <stdbool.h>
#include <stdint.h>

#include "core/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CoreStringList {
    int32_t count;
    char** items; // count entries, each a NUL-terminated UTF-8 text
} CoreStringList;

CORE_EXPORT void CoreFreeText(char* text);
CORE_EXPORT void CoreFreeList(CoreStringList* list);

CORE_EXPORT char* GetCurrentBotVersion(void);
CORE_EXPORT char* GetCurrentBotBild(void);
CORE_EXPORT CoreStringList* GetAllBirzaList(void);
CORE_EXPORT CoreStringList* GetUpdateFileList(void);
CORE_EXPORT CoreStringList* GetListTA(void);
CORE_EXPORT uint16_t GetFreeSpaceConst(void);

// Current local date and time as "dd.MM.yyyy H:mm:ss".
CORE_EXPORT char* GetDate(void);

// t1 and t2 are wall-clock date-times in milliseconds since 1970-01-01 00:00, counted without any time zone.
// When seconds is 0 the span is t1 - t2 in whole seconds; mode 0 gives words, mode 1 a clock form.
CORE_EXPORT char* GetTimeDiff(int64_t t1, int64_t t2, uint16_t mode, int32_t seconds);

CORE_EXPORT char* GetPID(const char* exeName);
CORE_EXPORT int32_t KillTask(const char* exeName);
CORE_EXPORT bool GetTask(const char* exeName);

CORE_EXPORT CoreStringList* GetFindFiles(const char* folderPattern, const char* mask);
CORE_EXPORT int32_t GetFileSize(const char* path, int64_t* size, char** errorText);

#ifdef __cplusplus
}
#endif
