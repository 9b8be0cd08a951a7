#!/usr/bin/env perl
# A straightforward peer of regprune's rewriting in Perl, for comparison only.
#
# peer_regprune.pl INPUT OUTPUT RULES.json, where RULES.json is a list of
# {"expstr": ..., "group_remove": [...]}. Same algorithm, Perl's engine on
# bytes with ASCII classes (/a), each expression compiled once. Perl and
# the engine regprune uses agree on the benchmark's rules, not on all
# expressions.
use strict;
use warnings;
use JSON::PP;

sub remove_group_bytes {
  my ($span, $removal) = @_;
  my ($out, $last, $at, $previous_end) = ('', 0, 0, -1);
  my $length = length $span;
  while ($at <= $length) {
    pos($span) = $at;
    last unless $span =~ /$removal/g;
    my ($start, $end) = ($-[0], $+[0]);
    my $groups = $#+;  # the groups of the expression, whether they took part or not
    return $span if $groups == 0;
    my $skipped = 0;
    if ($start == $end && $end == $at) {
      $skipped = $start == $previous_end;
      $at += 1;
    } else {
      $at = $end;
    }
    $previous_end = $end;
    next if $skipped;
    for my $g (1 .. $groups) {
      next unless defined $-[$g];
      $out .= substr($span, $last, $-[$g] - $last) if $-[$g] > $last;
      $last = $+[$g] if $+[$g] > $last;
    }
  }
  return $out . substr($span, $last);
}

sub selection_pass {
  my ($text, $selecting, $removal) = @_;
  my ($out, $last_end, $search_at) = ('', 0, 0);
  my $length = length $text;
  while ($search_at <= $length) {
    pos($text) = $search_at;
    last unless $text =~ /$selecting/g;
    my ($start, $end) = ($-[0], $+[0]);
    $out .= substr($text, $last_end, $start - $last_end);
    if ($end > $last_end || $start == 0) {
      $out .= remove_group_bytes(substr($text, $start, $end - $start), $removal);
    }
    $last_end = $end;
    $search_at = $search_at + 1 > $end ? $search_at + 1 : $end;
  }
  return $out . substr($text, $last_end);
}

my ($input, $output, $rules_path) = @ARGV;
open(my $in, '<:raw', $input) or die "$input: $!";
my $text = do { local $/; <$in> };
open(my $rules_file, '<:raw', $rules_path) or die "$rules_path: $!";
my $rules = JSON::PP->new->decode(do { local $/; <$rules_file> });
for my $rule (@$rules) {
  my $selecting = qr/$rule->{expstr}/a;
  for my $source (@{ $rule->{group_remove} }) {
    my $removal = qr/$source/a;
    $text = selection_pass($text, $selecting, $removal);
  }
}
open(my $out, '>:raw', $output) or die "$output: $!";
print $out $text;
