// Anchor of the widget library, so that it links even while it holds only
// headers-only dialogs.
namespace ovhl7 {
int guiLibraryAnchor = 0;
} // namespace ovhl7
