/*
 * Maps a CLogDoc to its LogDocumentShell through a resolver registered at run time.
 */
#include "log_document.h"

#include <atomic>

#include "core/globals.h"

namespace {
std::atomic<LogDocumentResolver> g_resolver{nullptr};
}

void SetLogDocumentResolver(LogDocumentResolver resolver) { g_resolver = resolver; }

LogDocumentShell* ShellOf(CLogDoc* doc) {
  // One load, so the null check and the call see the same resolver.
  LogDocumentResolver r = g_resolver;
  return doc && r ? r(doc) : nullptr;
}

LogDocumentShell* ActiveLogDocument() { return ShellOf(g_pActiveDoc); }
