// What a device window shows from its description (group and parameter
// titles, units, list texts) follows a language switch at once: the
// description holds both languages and the views pick one when they fill.
#pragma once

class TDeviceForm;

// Retitles the group tree in place (the selected group stays), refills the
// work list's tree, refreshes the tables' headers and cells, widens columns
// the new texts need, and renews the oscilloscope's channel titles.
void RetitleDeviceWindow(TDeviceForm& form);
