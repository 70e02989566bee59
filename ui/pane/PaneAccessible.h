#pragma once

#include <cstddef>

class Pane;

// What screen readers see of a pane: its text, caret and selection, editable, named after the
// caption of its group box. The text's offsets are built only once a reader asks for them.
namespace pane_accessible {

// Makes Qt's accessibility use the pane's interface; once per process is enough.
void install();
// Tell a reader, if one listens, that the text changed from row `fromRow`, or that the caret
// or selection moved.
void textChanged(Pane* pane, std::size_t fromRow);
void caretMoved(Pane* pane);

}  // namespace pane_accessible
