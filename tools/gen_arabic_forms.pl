#!/usr/bin/perl
# Prints the rows of render/definition/arabic_forms_table.inc from the
# Unicode data that Perl carries (Unicode::UCD): the joining type of every
# code point U+0600..U+06FF and its <isolated>, <final>, <initial> and
# <medial> presentation forms (decompositions in U+FB50..U+FEFF). Code points
# without a joining type and without forms are left out: they map to
# themselves and do not join.
use strict;
use warnings;
use Unicode::UCD qw(charinfo);

my %forms;
for my $cp (0xFB50 .. 0xFDFF, 0xFE70 .. 0xFEFF) {
    my $ci = charinfo($cp) or next;
    my $d = $ci->{decomposition} // '';
    next unless $d =~ /^<(initial|medial|final|isolated)> ([0-9A-F]{4})$/;
    my $base = hex($2);
    next if $base < 0x600 || $base > 0x6FF;
    $forms{$base}{$1} //= $cp;
}
printf "// Unicode %s\n", Unicode::UCD::UnicodeVersion();
for my $cp (0x600 .. 0x6FF) {
    my $c = chr($cp);
    my $jt = $c =~ /\p{Jt=D}/ ? 'Dual' : $c =~ /\p{Jt=R}/ ? 'Right' : $c =~ /\p{Jt=T}/ ? 'Transparent'
           : $c =~ /\p{Jt=C}/ ? 'Causing' : $c =~ /\p{Jt=L}/ ? 'Left' : 'None';
    my $f = $forms{$cp} // {};
    next if $jt eq 'None' && !%$f;
    my $iso = $f->{isolated} // $cp;
    my $fin = $f->{final} // $iso;
    my $ini = $f->{initial} // $iso;
    my $med = $f->{medial} // $fin;
    printf "{0x%04X, ArabicJoining::%s, 0x%04X, 0x%04X, 0x%04X, 0x%04X},\n", $cp, $jt, $ini, $med, $fin, $iso;
}
