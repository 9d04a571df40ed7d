// The maker's web addresses that the help commands and the about box open:
// build settings (VX_MAKER_HOME_PAGE, VX_MAKER_SUPPORT_PAGE, VX_ONLINE_HELP_PAGE and the
// update check's VX_UPDATE_VERSION_PAGE, VX_UPDATE_DOWNLOAD_PAGE), compiled
// from a source the build makes.
#pragma once

#include "platform/rtl/Strings.h"

// The maker's home page ("Harlaxon Online...", the about box's link).
const AnsiString& MakerHomePageAddress();
// The maker's help-and-support page ("Customer Support").
const AnsiString& MakerSupportPageAddress();
// The online help page (VX_ONLINE_HELP_PAGE), which help opens when no help
// reader is installed beside the program.
const AnsiString& OnlineHelpPageAddress();
// The update check's version page and download page; empty by default,
// which leaves the check out.
const AnsiString& UpdateVersionPageAddress();
const AnsiString& UpdateDownloadPageAddress();
