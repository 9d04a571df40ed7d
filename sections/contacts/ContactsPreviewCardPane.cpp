// The contacts window's preview card (record tab "Contact &Details"): the
// card's template from the system folder filled with the focused contact's
// values and pictures, imported into the read-only view.
#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Graphics.h"
#include "sections/contacts/ContactPreviewCard.h"
#include "sections/contacts/uContactsForm.h"
#include "sections/records/PreviewCards.h"
#include "sections/records/RecordDetailsPane.h"

// Connects the HTML importer with the view and routes its requests for pictures, and the view's
// jumps and hints, to this window. rveContact must exist by now, because the importer keeps a
// pointer to it.
void TContactsForm::BuildPreviewCard() {
  rvhiContact = new TRvHtmlImporter(this);
  rvhiContact->SetName("rvhiContact");
  rvhiContact->RichView = rveContact;
  rvhiContact->DefaultFontName = u"Segoe UI";
  rvhiContact->DefaultFontSize = 8;
  rvhiContact->DefaultCFontName = u"Courier New";
  rvhiContact->DefaultCFontSize = 8;
  rvhiContact->TextColor = rvclBlack;
  rvhiContact->BackgroundColor = 0xFFFFFF;
  rvhiContact->OnImageRequired2 = [this](TObject*, const WideString& Source, Integer Width, Integer Height,
                                         std::unique_ptr<TGraphic>& Img) {
    rvhiContactImageRequired2(Source, Width, Height, Img);
  };
  // The card's links go where the home page's go: dial, mail, or browse.
  rveContact->OnJump = [this](TObject*, Integer ItemNo) {
    if (dm == nullptr || ItemNo < 0 || ItemNo >= rveContact->ItemCount()) return;
    // Presents the card's view in the form the home page handlers expect. It is made for this one
    // call and is gone when the handler returns.
    TDetailsLinks links(*rveContact);
    dm->rveHomeJump(&links, ItemNo);
  };
  rveContact->OnItemHint = [this](TObject*, TCustomRVData*, Integer ItemNo, WideString& Hint) {
    if (dm == nullptr || ItemNo < 0 || ItemNo >= rveContact->ItemCount()) return;
    TDetailsLinks links(*rveContact);
    dm->rveHomeItemHint(&links, ItemNo, Hint);
  };
}

WideString TContactsForm::FillPreviewFields(const WideString& Name) {
  if (dm == nullptr) return u"Unknown Field:" + Name;
  // Reads the row the Contacts table stands on, so the caller has to position the table first.
  return TContactPreviewFields(dm->Table("Contacts"), Today()).Text(Name);
}

// Shows the given contact in the preview card. The table is positioned first, then the link menus
// are refilled, the template is filled and the result is imported. An unreadable template gives a
// page that says so, and a contact that is not found gives an empty card.
void TContactsForm::LoadPreviewCard(const AnsiString& Path, Integer ContactId) {
  if (dm == nullptr) return;
  // Set before the import, because the importer asks for pictures while loading and
  // rvhiContactImageRequired2 finds the contact by this id.
  CardContactId = ContactId;
  TPlixDBTable& contacts = dm->Table("Contacts");
  const bool located = contacts.GetActive() && contacts.Locate("id", Variant(ContactId), {});
  // The Dial, Mail and Launch URL drop-downs follow the card.
  RefillLinkMenus(located ? &contacts : nullptr);
  auto import = [this](const WideString& Html) {
    if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(true);
    try {
      rvhiContact->LoadHtml(Html);
    } catch (const std::exception&) {
      // The view keeps what the importer managed; the cursor comes back.
    }
    if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
    // Needed after each load: the view lays its items out only when formatted, also after an
    // import that broke off.
    rveContact->Format();
  };
  std::vector<WideString> lines;
  if (!ReadPreviewTemplate(Path, lines)) {
    rveContact->Clear();
    ApplyThemeToUnicodeRichView(rveContact);
    import(MissingPreviewTemplatePage(UTF8Decode(Path)));
    return;
  }
  // Stays empty when the contact was not found, so the view is cleared and nothing of the previous
  // contact remains.
  WideString html;
  if (located) html = FillContactPreviewCard(lines, TContactPreviewFields(contacts, Today()));
  rveContact->Clear();
  import(html);
}

void TContactsForm::rvhiContactImageRequired2(const WideString& Source, Integer Width, Integer Height,
                                              std::unique_ptr<TGraphic>& Img) {
  // Only a source with the card's mark stands for the contact's own picture; any other source goes
  // straight to the placeholder.
  if (dm != nullptr && Source.find(ContactCardImageMark) != WideString::npos) {
    TPlixDBTable& contacts = dm->Table("Contacts");
    // Looks the contact up again instead of relying on the table's position. This moves the table
    // to that row.
    if (contacts.GetActive() && contacts.Locate("id", Variant(CardContactId), {})) {
      try {
        std::unique_ptr<TStream> blob = contacts.CreateBlobStream("ContactImage", TPlixDBTable::bsRead);
        if (blob != nullptr && blob->GetSize() > 0) {
          blob->SetPosition(0);
          auto picture = std::make_unique<TBitmap>();
          picture->LoadFromStream(*blob);
          // An image without content is not handed over, so the placeholder is drawn for it too.
          if (!picture->Empty()) Img = std::move(picture);
        }
      } catch (const std::exception&) {
        // A picture that cannot be read gets the placeholder below.
        Img.reset();
      }
    }
  }
  if (Img) return;
  auto box = std::make_unique<TBitmap>();
  box->SetPixelFormat(pf24bit);
  // Keeps the size between 1 and 4096 on each side: a width of 0 becomes 1 and one of 5000 becomes
  // 4096. A bitmap of size 0 would have nothing to draw on.
  box->SetSize(std::clamp<Integer>(Width, 1, 4096), std::clamp<Integer>(Height, 1, 4096));
  box->Canvas()->Brush()->SetColor(clWhite);
  box->Canvas()->FillRect(TRect{0, 0, box->Width(), box->Height()});
  box->Canvas()->DrawFocusRect(TRect{0, 0, box->Width(), box->Height()});
  // White is made the transparent colour, so only the dotted frame shows and the card's background
  // comes through inside it.
  box->SetTransparentMode(tmFixed);
  box->SetTransparentColor(clWhite);
  box->SetTransparent(true);
  Img = std::move(box);
}
