/*
 * Keeps the registry as one pointer shared by the whole process.
 */
#include "app/services/AppServices.h"

namespace vornic::app {
namespace {

AppServices* gCurrent = nullptr;

}  // namespace

AppServices* AppServices::current() { return gCurrent; }

// Replaces any earlier registration without deleting that object.
void AppServices::setCurrent(AppServices* services) { gCurrent = services; }

}  // namespace vornic::app
