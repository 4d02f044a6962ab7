/*
 * Fills the inspector's fields from the selected programs and writes edits back one field at a
 * time. Selection and replacement notices from the model only schedule an asynchronous update, so
 * Update reads the selection later on the message thread. Each text editor remembers its text when
 * it gains focus and calls ApplyEdit on focus loss only if that text changed. The category box
 * calls ApplyEdit when its shown text changes. Both paths skip the "<Multiple Values>"
 * placeholder, so the placeholder is never written to the model.
 */
#include "browser/ProgramInspectorComponent.h"

#include <algorithm>

#include "browser/LibrarianListComponent.h"
#include "browser/ProgramRowTexts.h"

namespace Rivaze::Rerur {

namespace {

juce::String FromUtf8(const std::string& text) {
  return juce::String::fromUTF8(text.data(), int(text.size()));
}

// Drops every character outside AllowedProgramNameCharacters, so shown and stored text match what
// the editors' input restrictions let a user type.
juce::String Allowed(const juce::String& text) {
  return text.retainCharacters(AllowedProgramNameCharacters);
}

}  // namespace

// ---- text fields ----

ProgramInspectorComponent::MetadataTextEditor::MetadataTextEditor(ProgramInspectorComponent& owner,
                                                                  const juce::String& name,
                                                                  Field field)
    : juce::TextEditor(name), owner_(owner), field_(field) {}

bool ProgramInspectorComponent::MetadataTextEditor::keyPressed(const juce::KeyPress& key) {
  const auto mods = key.getModifiers();
  // Plain Return ends the edit by moving focus to the library list, which runs focusLost and with
  // it ApplyEdit; with Shift, Ctrl or Alt held the key goes to the editor's own handling.
  if (key.getKeyCode() == juce::KeyPress::returnKey && !mods.isShiftDown() && !mods.isCtrlDown() &&
      !mods.isAltDown()) {
    owner_.FocusLibraryList();
    return true;
  }
  return juce::TextEditor::keyPressed(key);
}

void ProgramInspectorComponent::MetadataTextEditor::focusGained(FocusChangeType cause) {
  juce::TextEditor::focusGained(cause);
  textAtFocus_ = getText();
  // Clearing the placeholder on focus lets the user type a fresh value instead of editing the
  // placeholder text.
  if (textAtFocus_ == kMultipleValues) setText({}, true);
}

void ProgramInspectorComponent::MetadataTextEditor::focusLost(FocusChangeType cause) {
  juce::TextEditor::focusLost(cause);
  // Puts the caret at the start so a long value shows from its beginning once the field is left.
  setCaretPosition(0);
  if (isReadOnly() || !isEnabled()) return;
  // Leaving a placeholder field empty restores the placeholder and writes nothing, so the selected
  // programs keep their differing values.
  if (textAtFocus_ == kMultipleValues && getText().isEmpty()) {
    setText(kMultipleValues, false);
    return;
  }
  // Only a real change is written: focusing on "Pad" and leaving with "Pad" calls nothing.
  if (getText() != textAtFocus_) owner_.ApplyEdit(field_);
}

// ---- category box ----

ProgramInspectorComponent::MetadataComboBox::MetadataComboBox(ProgramInspectorComponent& owner)
    : juce::ComboBox("Category 1"), owner_(owner) {}

void ProgramInspectorComponent::MetadataComboBox::SetValues(const juce::StringArray& categoryNames,
                                                            const juce::String& category) {
  // Cleared without notification so refilling never reaches valueChanged and ApplyEdit.
  clear(juce::dontSendNotification);
  if (categoryNames.isEmpty()) return;
  juce::StringArray names = categoryNames;
  names.sortNatural();
  // "None" goes first after sorting and stands for an empty category.
  names.insert(0, "None");
  hadMultipleValues_ = category == kMultipleValues;

  int id = 1;
  // The placeholder, or a category missing from the list, gets its own item with id 1 ahead of
  // "None"; e.g. names {Pad, Bass} and category "Lead" give Lead=1, None=2, Bass=3, Pad=4.
  if (hadMultipleValues_ || (category.isNotEmpty() && !names.contains(category)))
    addItem(category, id++);
  for (const auto& name : names) addItem(name, id++);

  shownText_ = category.isEmpty() ? juce::String("None") : category;
  setText(shownText_, juce::dontSendNotification);
  // The id selected right after filling, so valueChanged can tell a user's pick from the fill.
  idAtFill_ = getSelectedId();
}

void ProgramInspectorComponent::MetadataComboBox::valueChanged(juce::Value& value) {
  juce::ComboBox::valueChanged(value);
  const juce::String text = getText();
  // A notice whose text matches what is already shown does nothing.
  if (text == shownText_) return;
  shownText_ = text;
  // Once the user moves off the placeholder item, item 1 is disabled so the placeholder cannot be
  // picked again.
  if (getSelectedId() != idAtFill_ && hadMultipleValues_) setItemEnabled(1, false);
  if (text != kMultipleValues) owner_.ApplyEdit(Field::Category);
}

// ---- panel ----

ProgramInspectorComponent::ProgramInspectorComponent(LibrarianListComponent& libraryList,
                                                     ProgramListHost& host)
    : libraryList_(&libraryList), host_(host) {
  setName("DatabaseInspector");
  const auto labelColour = juce::Colour(0xffd4d4d4);
  for (auto* label : {&nameLabel_, &authorLabel_, &categoryLabel_, &notesLabel_}) {
    label->setColour(juce::Label::textColourId, labelColour);
    addAndMakeVisible(label);
  }
  // The name is limited to 24 characters; author and notes have no length limit (0), and all three
  // accept only allowed characters.
  nameField_.setInputRestrictions(24, AllowedProgramNameCharacters);
  authorField_.setInputRestrictions(0, AllowedProgramNameCharacters);
  notesField_.setInputRestrictions(0, AllowedProgramNameCharacters);
  for (auto* field : {&nameField_, &authorField_, &notesField_}) {
    field->setFont(juce::Font(15.0f));
    addAndMakeVisible(field);
  }
  nameField_.setJustification(juce::Justification::centredLeft);
  notesField_.setMultiLine(true, true);
  notesField_.setReturnKeyStartsNewLine(true);
  addAndMakeVisible(categoryField_);

  constrainer_.setMinimumWidth(150);
  constrainer_.setMaximumWidth(300);
  addAndMakeVisible(resizer_);
  resizer_.setAlwaysOnTop(true);

  // A stored width is taken only within what the resizer allows.
  setSize(std::clamp(host_.GetIntSetting(kWidthKey, 200), constrainer_.getMinimumWidth(),
                     constrainer_.getMaximumWidth()),
          0);
  // Paired with RemoveListener in the destructor, which goes through Model() and so skips the call
  // once the SafePointer sees the list deleted.
  libraryList.GetModel().AddListener(this);
}

ProgramInspectorComponent::~ProgramInspectorComponent() {
  // Drops a pending refresh before the fields it would write are destroyed.
  cancelPendingUpdate();
  // Saved for the next construction, which clamps it back to 150..300.
  host_.SetSetting(kWidthKey, getWidth());
  if (auto* model = Model()) model->RemoveListener(this);
}

ProgramListModel* ProgramInspectorComponent::Model() const {
  return libraryList_ != nullptr ? &libraryList_->GetModel() : nullptr;
}

void ProgramInspectorComponent::FocusLibraryList() {
  if (libraryList_ != nullptr) libraryList_->grabKeyboardFocus();
}

// Both notices go through triggerAsyncUpdate, so several in a row collapse into one Update.
void ProgramInspectorComponent::ProgramSelectionChanged(ProgramListModel&) { triggerAsyncUpdate(); }

void ProgramInspectorComponent::ProgramsReplaced(ProgramListModel&) { triggerAsyncUpdate(); }

void ProgramInspectorComponent::handleAsyncUpdate() { Update(); }

void ProgramInspectorComponent::Update() {
  ProgramListModel* model = Model();
  if (model == nullptr) return;
  std::vector<ProgramListModel::Item> items;
  model->GetSelectedItems(&items);
  // With nothing selected the fields keep what they last showed.
  if (items.empty()) return;

  // Only the first main category is shown; a program without one gives an empty string, which
  // SetValues shows as "None".
  const auto category = [](const RiraDarazireZirarir::ObjectInfo& info) {
    return info.instrument_main_category_size() > 0 ? FromUtf8(info.instrument_main_category(0))
                                                    : juce::String();
  };
  const auto& first = items.front().info();
  juce::String name = FromUtf8(first.name());
  juce::String author = FromUtf8(first.author());
  juce::String note = FromUtf8(first.note());
  juce::String shownCategory = category(first);
  // Each value starts from the first item and turns into the placeholder at its first difference;
  // e.g. names "A", "A", "B" show "<Multiple Values>".
  for (size_t i = 1; i < items.size(); ++i) {
    const auto& info = items[i].info();
    if (FromUtf8(info.name()) != name) name = kMultipleValues;
    if (FromUtf8(info.author()) != author) author = kMultipleValues;
    if (FromUtf8(info.note()) != note) note = kMultipleValues;
    if (category(info) != shownCategory) shownCategory = kMultipleValues;
  }
  // "<Multiple Values>" itself is made of allowed characters.
  nameField_.setText(Allowed(name), false);
  authorField_.setText(Allowed(author), false);
  notesField_.setText(Allowed(note), false);
  categoryField_.SetValues(host_.GetCategoryNames(), shownCategory);
}

void ProgramInspectorComponent::ApplyEdit(Field field) {
  ProgramListModel* model = Model();
  // Nothing is written without a selected row.
  if (model == nullptr || model->GetSelectedRows().isEmpty()) return;
  juce::MouseCursor::showWaitCursor();
  // The guard hides the wait cursor on every way out of this method.
  const juce::ScopeGuard restoreCursor{[] { juce::MouseCursor::hideWaitCursor(); }};
  switch (field) {
    case Field::Name:
      if (nameField_.getText() != kMultipleValues)
        model->SetNameOfFirstSelected(Allowed(nameField_.getText()));
      break;
    case Field::Author:
      if (authorField_.getText() != kMultipleValues)
        model->SetAuthorOfSelected(Allowed(authorField_.getText()));
      break;
    case Field::Notes:
      if (notesField_.getText() != kMultipleValues)
        model->SetNoteOfSelected(Allowed(notesField_.getText()));
      break;
    case Field::Category: {
      const juce::String text = categoryField_.getText();
      if (text != kMultipleValues)
        model->SetCategoryOfSelected(text == "None" ? juce::String() : text);
      break;
    }
  }
}

void ProgramInspectorComponent::paint(juce::Graphics& g) {
  g.fillAll(juce::Colour(0xff00161d));
  g.setColour(juce::Colours::black);
  g.drawLine(0.0f, 0.0f, 0.0f, float(getHeight()), 2.0f);
}

void ProgramInspectorComponent::resized() {
  // The resizer is a 5-pixel strip on the left edge, narrower only when the panel itself is.
  resizer_.setBounds(0, 0, std::min(5, getWidth()), getHeight());
  auto area = getLocalBounds().withTrimmedLeft(5).withTrimmedRight(10).reduced(0, 10);
  const int labelX = 5;
  const int fieldX = 10;
  // Fields start at x=10, so a width of getWidth()-20 leaves a 10-pixel right margin.
  const int width = std::max(0, getWidth() - 20);
  const auto take = [&area](int height) {
    // Never removes more than is left, so on a short panel the lower rows get zero height instead
    // of negative.
    auto slice = area.removeFromTop(std::min(height, area.getHeight()));
    return slice;
  };
  const auto place = [&](juce::Component& label, juce::Component& field, int fieldHeight,
                         bool last) {
    auto labelRow = take(20);
    label.setBounds(labelX, labelRow.getY(), width, labelRow.getHeight());
    take(4);
    auto fieldRow = take(fieldHeight);
    field.setBounds(fieldX, fieldRow.getY(), width, fieldRow.getHeight());
    // Each group is label 20, gap 4, field and then a 20-pixel gap; the notes group, last, has no
    // trailing gap.
    if (!last) take(20);
  };
  place(nameLabel_, nameField_, 20, false);
  place(authorLabel_, authorField_, 20, false);
  place(categoryLabel_, categoryField_, 20, false);
  place(notesLabel_, notesField_, 120, true);
}

}  // namespace Rivaze::Rerur
