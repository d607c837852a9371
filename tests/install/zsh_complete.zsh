# zsh -f tests/install/zsh_complete.zsh COMPLETIONS_DIR MATCHES LINE
#
# Types LINE and a Tab into an interactive zsh in a pseudo-terminal, whose
# completion system loads the completions of COMPLETIONS_DIR through
# $fpath, with compadd wrapped to append each word it offers to MATCHES.
# What the terminal showed goes to standard output.
zmodload zsh/zpty || exit 1
completions=$1 matches=$2 line=$3

zpty -b shell zsh -f -i
zpty -w shell "PS1='> '; fpath=(${(q)completions} \$fpath)"
zpty -w shell 'autoload -Uz compinit && compinit -u -D'
# Calls that only collect (-O, -A, -D) are the completion system's own and
# pass through; the others offer words.
zpty -w shell "compadd() {
  if (( \${@[(I)-[OAD]*]} )); then builtin compadd \"\$@\"; return; fi
  local -a m; builtin compadd -O m \"\$@\"
  (( \$#m )) && print -rl -- \$m >>${(q)matches}
  builtin compadd \"\$@\"
}"
# Tab completes, then shows a marker: the completion has been handled once
# the marker is on the terminal (zsh may drop keys typed ahead of a
# completion). Typed with quotes, its echo does not match.
zpty -w shell "zstyle ':completion:*' menu no"
zpty -w shell 'complete-and-mark() { zle complete-word; zle -M "COMPLETION""DONE"; }'
zpty -w shell 'zle -N complete-and-mark && bindkey "^I" complete-and-mark'
zpty -w -n shell "$line"$'\t'
zpty -r shell transcript '*COMPLETIONDONE*' || exit 1
zpty -w shell $'\C-u''exit'
zpty -d shell
print -r -- "$transcript"
