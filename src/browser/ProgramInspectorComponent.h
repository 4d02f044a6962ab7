#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/ProgramListModel.h"

namespace Rivaze::Rerur {

class LibrarianListComponent;

// The panel beside the library list that shows and edits the catalogue data
// of the selected programs: name, author, category and notes. With several
// programs selected, a value they do not share shows as "<Multiple Values>".
// An edit writes only the field that was edited: the name to the first
// selected program, the others to every selected program.
class ProgramInspectorComponent : public juce::Component,
                                  private juce::AsyncUpdater,
                                  public ProgramListModel::ProgramListModelListener {
 public:
  static constexpr const char* kMultipleValues = "<Multiple Values>";
  static constexpr const char* kWidthKey = "InspectorWidth";

  enum class Field { Name, Author, Category, Notes };

  class MetadataTextEditor : public juce::TextEditor {
   public:
    MetadataTextEditor(ProgramInspectorComponent& owner, const juce::String& name, Field field);
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

   private:
    ProgramInspectorComponent& owner_;
    Field field_;
    juce::String textAtFocus_;
  };

  class MetadataComboBox : public juce::ComboBox {
   public:
    explicit MetadataComboBox(ProgramInspectorComponent& owner);
    void SetValues(const juce::StringArray& categoryNames, const juce::String& category);
    void valueChanged(juce::Value& value) override;

   private:
    ProgramInspectorComponent& owner_;
    int idAtFill_ = 0;
    juce::String shownText_;
    bool hadMultipleValues_ = false;
  };

  ProgramInspectorComponent(LibrarianListComponent& libraryList, ProgramListHost& host);
  ~ProgramInspectorComponent() override;

  // Refreshes the fields from the selected programs; writes nothing.
  void Update();
  // Writes one edited field back to the selected programs.
  void ApplyEdit(Field field);

  void ProgramSelectionChanged(ProgramListModel& model) override;
  void ProgramsReplaced(ProgramListModel& model) override;
  void paint(juce::Graphics& g) override;
  void resized() override;

  MetadataTextEditor& NameField() { return nameField_; }
  MetadataTextEditor& AuthorField() { return authorField_; }
  MetadataTextEditor& NotesField() { return notesField_; }
  MetadataComboBox& CategoryField() { return categoryField_; }

 private:
  void handleAsyncUpdate() override;
  ProgramListModel* Model() const;
  void FocusLibraryList();

  juce::Component::SafePointer<LibrarianListComponent> libraryList_;
  ProgramListHost& host_;
  juce::ComponentBoundsConstrainer constrainer_;
  juce::ResizableEdgeComponent resizer_{this, &constrainer_,
                                        juce::ResizableEdgeComponent::leftEdge};
  juce::Label nameLabel_{"Name", "Name"};
  juce::Label authorLabel_{"Author", "Author"};
  juce::Label categoryLabel_{"Category", "Category"};
  juce::Label notesLabel_{"Notes", "Notes"};
  MetadataTextEditor nameField_{*this, "Name", Field::Name};
  MetadataTextEditor authorField_{*this, "Author", Field::Author};
  MetadataComboBox categoryField_{*this};
  MetadataTextEditor notesField_{*this, "Notes", Field::Notes};
};

}  // namespace Rivaze::Rerur
