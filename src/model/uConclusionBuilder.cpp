/*
 * Parses the conclusion metadata into tokens and entries, and converts between the entries' values
 * and one result text. SetMetaData must run first, because GetResultText and SetResultText work
 * only on the entries it built, matched by label.
 */
#include "uConclusionBuilder.h"

#include "kv_strutils.h"

namespace kv {

namespace {

std::string Trimmed(std::string_view s) { return std::string(Trim(s)); }

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains from, such as "\r"
  // into "\r\n", is not matched again.
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
  return s;
}

}  // namespace

std::vector<TMetaToken> TConclusionForm::GetTockens(const std::string& metadata) {
  std::vector<TMetaToken> tokens;
  bool open = false;  // a separator was seen: text up to the next one is a token
  TMetaToken::TKind kind = TMetaToken::Label;
  size_t start = 0;
  for (size_t i = 0; i < metadata.size(); ++i) {
    const char c = metadata[i];
    if (c != '@' && c != '[' && c != ']' && c != '|') continue;
    // Each separator closes the token opened by the previous one, so text after the last separator
    // never becomes a token.
    if (open) tokens.push_back({kind, Trimmed(std::string_view(metadata).substr(start, i - start))});
    if (c == '@') {
      kind = TMetaToken::Label;
      // "@ A [ x | y ]" gives Label A, FirstItem x and Item y. "@@ B" at the very end gives
      // nothing, because no separator follows B.
      if (i + 1 < metadata.size() && metadata[i + 1] == '@') {
        kind = TMetaToken::MemoLabel;
        ++i;
      }
    } else {
      // ']' also opens an Item, so text between ']' and the next '@' becomes an item, usually
      // empty after trimming.
      kind = c == '[' ? TMetaToken::FirstItem : TMetaToken::Item;
    }
    open = true;
    start = i + 1;
  }
  return tokens;
}

void TConclusionForm::SetMetaData(const std::string& metadata, const TVocabulary& vocabulary) {
  FMetaData = metadata;
  FEntries.clear();
  for (const TMetaToken& t : GetTockens(metadata)) {
    if (t.Kind == TMetaToken::Label || t.Kind == TMetaToken::MemoLabel) {
      TConclusionEntry e;
      e.Label = t.Text;
      if (t.Kind == TMetaToken::MemoLabel) e.Field = TConclusionEntry::Memo;
      FEntries.push_back(std::move(e));
      continue;
    }
    // Items before any label have no entry to belong to.
    if (FEntries.empty()) continue;
    TConclusionEntry& e = FEntries.back();
    // Items after a memo label are ignored.
    if (e.Field == TConclusionEntry::Memo) continue;
    // Any item token makes the entry a combo, even an empty one.
    e.Field = TConclusionEntry::Combo;
    if (t.Text.empty()) continue;
    const auto v = vocabulary.find(t.Text);
    // Every item whose text is a vocabulary name sets the combo text, first item or not, and a
    // later one overwrites an earlier one.
    if (v != vocabulary.end())
      e.Text = v->second;
    else
      e.Items.push_back(t.Text);
  }
}

std::string TConclusionForm::GetResultText() const {
  std::string out;
  for (const TConclusionEntry& e : FEntries) {
    if (e.Field == TConclusionEntry::None) continue;
    const std::string t = Trimmed(e.Text);
    if (t.empty()) continue;
    // A combo "ЧСС" with "120" gives "ЧСС - 120". A memo "Комм" with "a\r\nb" gives
    // "\r\nКомм\r\na\rb", so a memo follows an empty line and keeps all its lines on one CR LF
    // line.
    std::string piece = e.Field == TConclusionEntry::Combo ? e.Label + " - " + t
                                                           : "\r\n" + e.Label + "\r\n" + ReplaceAll(t, "\r\n", "\r");
    if (!out.empty()) out += "\r\n";
    out += piece;
  }
  return out;
}

void TConclusionForm::SetResultText(const std::string& text) {
  for (TConclusionEntry& e : FEntries) {
    if (e.Field == TConclusionEntry::None) continue;
    const std::string key = e.Label + (e.Field == TConclusionEntry::Combo ? " - " : "\r\n");
    // The label opens a line: "АД - " inside "Реакция АД - " or a memo's own line (joined by a bare
    // CR) is not the row.
    size_t at = text.find(key);
    while (at != std::string::npos && at > 0 && text[at - 1] != '\n') at = text.find(key, at + 1);
    // Entries whose key is not found keep their text.
    if (at == std::string::npos) continue;
    const size_t from = at + key.size();
    const size_t end = text.find("\r\n", from);
    std::string value = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    // The value ends at the next CR LF. Memo lines that were joined by a bare CR come back joined
    // by CR LF.
    e.Text = e.Field == TConclusionEntry::Memo ? ReplaceAll(value, "\r", "\r\n") : value;
  }
}

}  // namespace kv
