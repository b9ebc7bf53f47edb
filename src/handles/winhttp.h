#pragma once
// Owners for WinHTTP's session, connection and request handles, and for certificates.
#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include "handles/win32.h"

namespace noctavo {

struct InternetHandleTraits {
    using value_type = HINTERNET;
    static HINTERNET empty() { return nullptr; }
    static bool holds(HINTERNET h) { return h != nullptr; }
    static void close(HINTERNET h) { WinHttpCloseHandle(h); }
};
using UniqueInternetHandle = Win32Owner<InternetHandleTraits>;

struct CertificateTraits {
    using value_type = PCCERT_CONTEXT;
    static PCCERT_CONTEXT empty() { return nullptr; }
    static bool holds(PCCERT_CONTEXT c) { return c != nullptr; }
    static void close(PCCERT_CONTEXT c) { CertFreeCertificateContext(c); }
};
using UniqueCertificate = Win32Owner<CertificateTraits>;

struct CertificateStoreTraits {
    using value_type = HCERTSTORE;
    static HCERTSTORE empty() { return nullptr; }
    static bool holds(HCERTSTORE s) { return s != nullptr; }
    static void close(HCERTSTORE s) { CertCloseStore(s, 0); }
};
using UniqueCertificateStore = Win32Owner<CertificateStoreTraits>;

struct CertificateChainTraits {
    using value_type = PCCERT_CHAIN_CONTEXT;
    static PCCERT_CHAIN_CONTEXT empty() { return nullptr; }
    static bool holds(PCCERT_CHAIN_CONTEXT c) { return c != nullptr; }
    static void close(PCCERT_CHAIN_CONTEXT c) { CertFreeCertificateChain(c); }
};
using UniqueCertificateChain = Win32Owner<CertificateChainTraits>;

}  // namespace noctavo
