#!/usr/bin/env python3
"""Checks that the game looks its texts, sounds and pictures up by name (the constants of gen/ids.h,
written from gamedata/), never by a raw number: no integer literal above 1 may stand in an argument
that is a text, sound or picture number. The operands of a comparison and the arguments of a call
inside the argument (a bound of std::clamp) are not numbers looked up.
Exit status 1 on any such look-up; --count prints the number of raw look-ups and passes."""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FOLDERS = "base shell Tools data map sim ai render battleui screens net".split()

# Look-up calls and the positions (from 0) of their arguments that are text, sound or picture numbers.
LOOKUPS = {
    # texts
    "res_GetString": [0], "ddc_Text": [0], "data_FatalWithPath": [0], "data_FormatWithPath": [0],
    "sndx_Fatal": [0], "sndx_FatalAbout": [0], "sndx_Warning": [0], "scrc_ShowBanner": [0],
    "smsg_FleePrompt": [1], "sim_FormatName": [2], "YesNo": [1],
    # sounds
    "snd_Play": [0], "snd_PlayAt": [0], "snd_PlayVariant": [0], "snd_PlaySide": [0], "snd_PlaySideAt": [0],
    "scrc_PlaySound": [0], "sim_QueueDelayedSound": [0], "net_SendSound": [0],
    # pictures
    "res_GetPicture": [0], "res_MakePictureSurface": [0], "gfx_NewPictureSurface": [0], "scr_BeginMenuScreen": [1],
}
CALL = re.compile(r"\b(" + "|".join(LOOKUPS) + r")\s*\(")
LITERAL = re.compile(r"(?<![\w.])(\d+)(?![\w.])")
COMPARED = re.compile(r"(==|!=|<=|>=|<|>)\s*\d+|\d+\s*(==|!=|<=|>=|<|>)")
INNER_CALL = re.compile(r"\w\s*\([^()]*\)")


def looked_up_numbers(argument):
    """The integer literals above 1 of an argument that stand for the number looked up."""
    while INNER_CALL.search(argument):
        argument = INNER_CALL.sub("f", argument)
    argument = COMPARED.sub(" ", argument)
    return [n for n in LITERAL.findall(argument) if int(n) > 1]
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRING = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'')


def arguments(text, start):
    """The top-level arguments of the call whose '(' is at start, and where the call ends."""
    args, depth, begin = [], 0, start + 1
    for i in range(start, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(text[begin:i])
                return args
        elif c == "," and depth == 1:
            args.append(text[begin:i])
            begin = i + 1
    return args


def raw_lookups(root):
    found = []
    for folder in FOLDERS:
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            source = open(os.path.join(path, name), encoding="utf-8", errors="replace").read()
            # Comments and string literals blanked to spaces (line numbers kept).
            blank = lambda m: re.sub(r"[^\n]", " ", m.group(0))
            text = STRING.sub(blank, COMMENT.sub(blank, source))
            for call in CALL.finditer(text):
                args = arguments(text, call.end() - 1)
                # A declaration or definition ("int32_t text") names its parameters: passed over.
                if any(re.search(r"\b(int32_t|int|uint32_t|const char\*)\s+\w+\s*$", a.strip()) for a in args):
                    continue
                for position in LOOKUPS[call.group(1)]:
                    if position >= len(args):
                        continue
                    numbers = looked_up_numbers(args[position])
                    if numbers:
                        line = text.count("\n", 0, call.start()) + 1
                        found.append(f"{folder}/{name}:{line}: {call.group(1)} is given the number "
                                     f"{', '.join(numbers)}; name it in gamedata/ and use gen/ids.h")
    return found


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = args[0] if args else os.path.join(HERE, "..", "..")
    found = raw_lookups(root)
    if "--count" in sys.argv:
        print(f"{len(found)} raw look-ups")
        return 0
    for line in found:
        print(line)
    print(f"{len(found)} look-ups by a raw number")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
