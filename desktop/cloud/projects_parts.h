#pragma once
// Cloud backup's parts of the library's projects page: the cloud entry in its toolbar, the notices
// of the catalog and the downloads under it, and each tile's badge with what a click on a tile or
// a badge carries out.

#include "desktop/library/projects_page.h"

namespace tessomar_desktop::cloud {

ProjectsPageParts projects_page_parts();

}  // namespace tessomar_desktop::cloud
