-- The end-to-end workload in SQLite: typed tables, CSV import, the query, CSV out.
CREATE TABLE facts(id INTEGER, customer TEXT, region TEXT, product TEXT, qty INTEGER, price REAL, date TEXT, note TEXT);
CREATE TABLE customers(customer TEXT, name TEXT, segment TEXT);
.import --csv --skip 1 facts.csv facts
.import --csv --skip 1 customers.csv customers
.headers on
.mode csv
.output result_sqlite.csv
SELECT c.segment, f.region, count(*) AS amount_count, sum(f.qty * f.price) AS amount_sum,
       avg(f.qty * f.price) AS amount_avg
FROM facts f JOIN customers c ON c.customer = f.customer
WHERE f.qty > 2
GROUP BY c.segment, f.region
ORDER BY amount_sum DESC;
.output stdout
