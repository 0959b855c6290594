// The application's fixed names, shared by every mode.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "zorv_version.h"

namespace zorv::identity {

inline constexpr std::string_view kProductName = "Zorv Block";
inline constexpr std::string_view kPackageVersion = ZORV_PACKAGE_VERSION;
inline constexpr std::string_view kAppIdentifier = "com.rarazivid";
inline constexpr std::string_view kDataFileName = "zorv-block-data.json";
inline constexpr std::string_view kSharedDataDir = "/var/lib/zorv-block";
inline constexpr std::string_view kAppGroup = "group.com.rarazivid.shared";
inline constexpr std::string_view kNativeHostName = "com.yarrowfell.calmgarden";
// The extension's Firefox add-on identifier: Firefox passes it to the host, and its host
// manifest allows exactly this extension.
inline constexpr std::string_view kFirefoxAddonId = "calm-garden@yarrowfell.com";
// The extension's Chromium identifiers (32 letters "a" to "p"). The store identifier is the one
// of the fixed public key in tests/e2e/native-host-probe, so a test browser can load an
// extension that carries the product's identity.
inline constexpr std::string_view kChromeWebStoreId = "kpegnkndbeadnhdjhdpdgccpggejpmcp";
inline constexpr std::string_view kEdgeAddonsId = "hoblhpgmnfedjdkcbiopmfgeaiganjlk";
// Where Chromium browsers fetch the extension named by an install hint.
inline constexpr std::string_view kChromeWebStoreUpdateUrl =
    "https://clients2.google.com/service/update2/crx";
// The host of the App Store's web pages; an address there with "/app/" in its path opens in the
// App Store instead of a browser.
inline constexpr std::string_view kAppStoreWebHost = "apps.apple.com";
// The Safari extension's bundle identifier.
inline constexpr std::string_view kSafariExtensionBundleId = "viv.ezededivi.VuduveVadaradur";
inline constexpr std::string_view kLogTargetRoot = "zorv_block_lib";

// Sites no list may block, in the form a browser reports their host: this machine's own names,
// and the maker's site with the download page and the update check's file. The page refuses the
// same list.
inline constexpr std::array<std::string_view, 10> kProtectedDomains = {"localhost",
                                                                       "localhost.localdomain",
                                                                       "127.0.0.1",
                                                                       "0.0.0.0",
                                                                       "::1",
                                                                       "broadcasthost",
                                                                       "local",
                                                                       "rarazivid.com",
                                                                       "www.rarazivid.com",
                                                                       "static.rarazivid.com"};

// `host` lower case, in its IDNA ASCII form, without a final ".".
constexpr bool is_protected_domain(std::string_view host) {
  return std::find(kProtectedDomains.begin(), kProtectedDomains.end(), host) !=
         kProtectedDomains.end();
}

}  // namespace zorv::identity
