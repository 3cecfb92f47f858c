#!/bin/sh
# The end-to-end workload as one Miller verb chain (run in the data folder).
exec mlr --icsv --ocsv \
  filter '$qty > 2' \
  then put '$amount = $qty * $price' \
  then join -j customer -f customers.csv \
  then stats1 -a count,sum,mean -f amount -g segment,region \
  then sort -nr amount_sum \
  facts.csv > result_mlr.csv
