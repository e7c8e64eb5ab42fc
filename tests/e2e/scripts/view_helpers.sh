# Helpers of the viewer's window scripts, sourced after x11_helpers.sh.

keys() {  # window, keys...
  local window=$1
  shift
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.2
  xdotool key --clearmodifiers --delay 80 "$@"
}

# Presses P and waits up to 20 s for the screenshot NAME-TTTTTT.png (the viewer names it by the
# show and the time); moves it to FILE and prints its time.
shoot() {  # window, file, name
  local file name=$3
  keys "$1" p
  for _ in $(seq 200); do
    file=$(ls "$name"-*.png 2>/dev/null | head -n 1)
    if [ -n "$file" ]; then
      sleep 0.2  # written whole before the message
      local t=${file#"$name"-}
      t=${t%.png}
      mv "$file" "$2"
      echo $((10#$t))
      return 0
    fi
    sleep 0.1
  done
  return 1
}
