# cmake -DLOGO=<logo.svg> -DOUT=<icon.svg> -P icon.cmake
# The application icon: the product's logo (drawn light, for dark backgrounds) on a dark rounded
# tile, so that it reads on light and dark desktop panels alike. The logo's own <svg> element is
# nested unchanged; only its XML declaration and comments are left out.
file(READ "${LOGO}" logo)
string(REGEX REPLACE "<\\?xml[^>]*\\?>" "" logo "${logo}")
string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" logo "${logo}")
string(STRIP "${logo}" logo)
if(NOT logo MATCHES "^<svg[ \t\n]")
  message(FATAL_ERROR "${LOGO} does not hold an <svg> element")
endif()
file(WRITE "${OUT}.tmp" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!-- Generated from page/assets/logo.svg by packaging/icon.cmake. -->
<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 128 128\">
  <rect x=\"4\" y=\"4\" width=\"120\" height=\"120\" rx=\"26\" fill=\"#120e09\"/>
  <g transform=\"translate(14 12)\">
${logo}
  </g>
</svg>
")
file(RENAME "${OUT}.tmp" "${OUT}")
