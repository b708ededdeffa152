# Writes the AppStream component from its template. With a base URL (https, ending in /) where
# the repository's docs/ pictures are published, the component names the window in light (the
# default screenshot) and in dark as its screenshots; without one it names none, since software
# centres only take web addresses and a made-up one would be a broken picture.
function(quorl_write_metainfo template output screenshot_url)
  set(QUORL_METAINFO_SCREENSHOTS "")
  if(screenshot_url)
    string(CONCAT QUORL_METAINFO_SCREENSHOTS
      "  <screenshots>\n"
      "    <screenshot type=\"default\">\n"
      "      <caption>The sound library in the light appearance</caption>\n"
      "      <caption xml:lang=\"zh-CN\">浅色外观下的音效库</caption>\n"
      "      <image>${screenshot_url}window-light.png</image>\n"
      "    </screenshot>\n"
      "    <screenshot>\n"
      "      <caption>A narrow window in the dark appearance</caption>\n"
      "      <caption xml:lang=\"zh-CN\">深色外观下的窄窗口</caption>\n"
      "      <image>${screenshot_url}window-dark.png</image>\n"
      "    </screenshot>\n"
      "  </screenshots>\n")
  endif()
  configure_file(${template} ${output} @ONLY)
endfunction()
