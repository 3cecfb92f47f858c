// The program's end when its X display goes (a logout, a dropped forwarded
// display), on whichever thread first finds it gone.
#pragma once

namespace vornic::app {

// Makes an exit while the application object lives (the toolkit's, when
// its display goes) end the process at once with status 1, before the
// libraries' finalizers unload what the web engine's threads still use;
// and, where the X library is loaded, makes its handler of a lost
// connection do the same on a thread other than the main one, where it
// would otherwise run the process's clean-up while the main thread runs on.
// Call on the main thread, once the application object exists.
void EndCleanlyWhenTheDisplayGoes();

}  // namespace vornic::app
