#pragma once
// The product picture of the main window's General tab (`imgSMSVantor`): our own drawing
// (":/images/SMSVantor.svg"), stretched over the label's fixed size of 4500 x 1125 twips.
//
//   client::ShowProductPicture(*imgSMSVantor);
class QLabel;

namespace client {

constexpr int kProductPictureWidthTwips = 4500;
constexpr int kProductPictureHeightTwips = 1125;

// Gives the label the picture's size and shows the drawing rendered for that size (sharp on
// high-density screens too). A drawing that cannot be read leaves the label empty.
void ShowProductPicture(QLabel& label);

}  // namespace client
