#pragma once
// The conclusion form of the stress report described by a text (the conclusion metadata), apart
// from any window: the text cut into tokens, the entries built from them (a label, and a combo box
// with items, a memo or nothing), the result text made of the entries' values and read back.
//
// Metadata: "@ Label [ FIRST | item | item ]" gives a label with a combo box; "@@ Label" a label
// with a memo; "@ Label" alone a label without a field. A first item that is a name of the
// vocabulary gives the combo's text instead of an item. Items before any label belong to nothing and
// are ignored.
#include <map>
#include <string>
#include <vector>

namespace kv {

using TVocabulary = std::map<std::string, std::string>;

struct TMetaToken {
  enum TKind { Label = 0, FirstItem = 1, Item = 2, MemoLabel = 3 };
  TKind Kind = Label;
  std::string Text;  // trimmed
};

struct TConclusionEntry {
  enum TField { None, Combo, Memo };
  std::string Label;
  TField Field = None;
  std::vector<std::string> Items;  // combo list
  std::string Text;                // the combo's text or the memo's text (lines joined by CR LF)
  // A combo without list items is shown as a plain edit field.
  bool PlainEdit() const { return Field == Combo && Items.empty(); }
};

class TConclusionForm {
 public:
  // The tokens of a metadata text: text between one separator ("@", "@@", "[", "]", "|") and the
  // next, trimmed; text before the first separator and after the last one is ignored.
  static std::vector<TMetaToken> GetTockens(const std::string& metadata);

  // Rebuilds the entries from the text with the vocabulary's values.
  void SetMetaData(const std::string& metadata, const TVocabulary& vocabulary);
  const std::string& MetaData() const { return FMetaData; }

  std::vector<TConclusionEntry>& Entries() { return FEntries; }
  const std::vector<TConclusionEntry>& Entries() const { return FEntries; }

  // "Label - value" for combos, CR LF + label + CR LF + text (its CR LF turned into CR) for memos;
  // pieces of fields with text, joined by CR LF.
  std::string GetResultText() const;
  // Puts the values of a result text back into the fields whose key it holds.
  void SetResultText(const std::string& text);

 private:
  std::string FMetaData;
  std::vector<TConclusionEntry> FEntries;
};

}  // namespace kv
